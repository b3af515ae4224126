/*
 * The first chip fills mask. If it lacks the operation, the result is 0 and mask stays untouched;
 * no chip gives -1.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxUnitRedundantPowerStatGet(VEXO_EBOX_UNIT_HANDLE *h, int *mask)
{
	if (!h || !mask) {
		VLOG_ERR("Wrong parameter");
		return -1;
	}
	if (!h->chain)
		return -1;
	return h->chain->ops.RedundantPowerStatGet ? h->chain->ops.RedundantPowerStatGet(h->chain, mask) : 0;
}
