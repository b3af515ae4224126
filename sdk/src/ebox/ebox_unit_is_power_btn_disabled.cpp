/*
 * A null unit gives 0 with an error; an empty chain or missing operation gives 0 without one.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitIsPowerBtnDisabled(VEXO_EBOX_UNIT_HANDLE *h)
{
	if (!h) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return h->chain && h->chain->ops.IsPowerBtnDisabled ? h->chain->ops.IsPowerBtnDisabled(h->chain) : 0;
}
