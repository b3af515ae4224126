/*
 * A null unit gives 0 with an error, while an empty chain or a missing operation counts as
 * success, 1.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitDeepSleepLedCtl(VEXO_EBOX_UNIT_HANDLE *h, int flag)
{
	if (!h) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return h->chain && h->chain->ops.DeepSleepLedCtl ? h->chain->ops.DeepSleepLedCtl(h->chain, flag) : 1;
}
