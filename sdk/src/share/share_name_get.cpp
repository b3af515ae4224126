/*
 * Lends out the name pointer held by a share record; a missing record or name sets an error and
 * gives null.
 */
#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" const char *VLIBShareNameGet(const VEXOSHARE *share)
{
	if (!share || !share->name) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return nullptr;
	}
	return share->name;
}
