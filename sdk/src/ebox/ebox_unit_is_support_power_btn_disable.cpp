/*
 * Support means the first chip has an IsPowerBtnDisabled operation; without a unit or chip it is
 * -1.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOEBoxUnitIsSupportPowerBtnDisable(VEXO_EBOX_UNIT_HANDLE *h)
{
	if (!h) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (!h->chain)
		return -1;
	return h->chain->ops.IsPowerBtnDisabled ? 1 : 0;
}
