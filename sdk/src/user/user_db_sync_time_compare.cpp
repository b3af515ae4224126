/*
 * Asks whether an index needs a rebuild, given its source file's modification time. A failed stat
 * gives -1, with the recorded error chosen by errno.
 */
#include <cstddef>
#include <cerrno>
#include <sys/stat.h>

#include "vexocore/diag.h"
#include "vexosdk/user.h"

extern "C" int VEXOUserDbSyncTimeCompare(VLIBBDB *pDb, const char *szFile)
{
	VCHECK_ARG(NULL != pDb, -1);
	VCHECK_ARG(NULL != szFile, -1);
	struct stat st;
	if (::stat(szFile, &st) != 0) {
		VERR(errno == ENOENT ? 0x0600 : errno == ENOMEM ? VLIBC_ERR_NO_MEMORY
				     : errno == EACCES ? VLIBC_ERR_PERMISSION : VLIBC_ERR_STAT);
		return -1;
	}
	return VLIBCBdbIsNeedToRebuild(pDb, static_cast<int>(st.st_mtime));
}
