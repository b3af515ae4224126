/*
 * A null unit gives 0 with an error; an empty chain or missing operation gives 0 without setting
 * one here.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitPowerBtnDisableSet(VEXO_EBOX_UNIT_HANDLE *h, int disable)
{
	if (!h) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return h->chain && h->chain->ops.PowerBtnDisableSet ? h->chain->ops.PowerBtnDisableSet(h->chain, disable) : 0;
}
