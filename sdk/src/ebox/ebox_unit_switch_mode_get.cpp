/*
 * No unit, chip or operation gives -1, but here only a null unit sets an error.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitSwitchModeGet(VEXO_EBOX_UNIT_HANDLE *h)
{
	if (!h) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return h->chain && h->chain->ops.SwitchModeGet ? h->chain->ops.SwitchModeGet(h->chain) : -1;
}
