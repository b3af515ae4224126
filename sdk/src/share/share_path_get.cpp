/*
 * Looks a share up by name, copies its path into the caller's buffer and frees the record again.
 * The size must leave room for the terminator: a path of 10 characters needs 11, and with less the
 * buffer holds cut text and the result is -1.
 */
#include <cstdio>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSharePathGet(const char *name, char *path, int size)
{
	return vexo::guard(-1, [&] {
		if (!name || !path || size <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VEXOSHARE *share = nullptr;
		int ret = -1;
		if (VEXOShareGet(name, &share) == 0) {
			if (!*share->path) {
				VLOG_ERR("Cannot get the path of %s.", name);
				VERR(VLIBC_ERR_BAD_PARAM);
			} else if (std::snprintf(path, static_cast<size_t>(size), "%s", share->path) >= size) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
			} else {
				ret = 0;
			}
		}
		VEXOShareFree(share);
		return ret;
	});
}
