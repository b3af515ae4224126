/*
 * Lends out the path pointer held by a share record, treating an empty path like a missing one.
 */
#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" const char *VLIBSharePathGet(const VEXOSHARE *share)
{
	if (!share || !share->path || !*share->path) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return nullptr;
	}
	return share->path;
}
