/*
 * Puts a finished temporary file in the target's place. The mode is set before the rename, so the
 * target never appears with the temporary's earlier permissions. On failure the temporary is left
 * for the caller.
 */
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "vexocore/diag.h"
#include "vexosdk/user.h"

extern "C" int VEXOFileReplace(const char *szTarget, const char *szTemp, unsigned int mode)
{
	VCHECK_ARG(NULL != szTarget, -1);
	VCHECK_ARG(NULL != szTemp, -1);
	if (::chmod(szTemp, mode) != 0) {
		VLOG_ERR("chmod(%s) failed (errno=%m)", szTemp);
		VERR(errno == ENOENT || errno == ENOTDIR ? VLIBC_ERR_NO_FILE : VLIBC_ERR_PERMISSION);
		return -1;
	}
	if (std::rename(szTemp, szTarget) != 0) {
		VLOG_ERR("rename(%s) failed (errno=%m)", szTemp);
		VERR(errno == EACCES ? VLIBC_ERR_PERMISSION : VLIBC_ERR_RENAME);
		return -1;
	}
	return 0;
}
