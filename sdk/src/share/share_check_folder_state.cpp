/*
 * Returns 1 for a directory, 0 for a missing path or another file type, -1 for "/", a relative
 * path or other stat errors.
 */
#include <cerrno>
#include <sys/stat.h>

#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOShareCheckFolderState(const char *path)
{
	if (!path || path[0] != '/' || path[1] == '\0') {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	struct stat st;
	if (stat(path, &st) != 0)
		return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
	return S_ISDIR(st.st_mode) ? 1 : 0;
}
