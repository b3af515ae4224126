#include <cstddef>
#include <sys/stat.h>
#include <unistd.h>

#include "user/user_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbHealthCheck(const char *const *pszFiles)
{
	VCHECK_ARG(NULL != pszFiles, 0);
	for (; *pszFiles; pszFiles++) {
		struct stat st;
		if (::lstat(*pszFiles, &st) != 0) {
			VLOG_ERR("stat(%s) failed (errno=%m)", *pszFiles);
			VERR(VLIBC_ERR_STAT);
			return 0;
		}
		// The index lives at a fixed name in a folder everyone writes: only root's own plain
		// file, which no one else may write, is trusted; anything else is built anew.
		if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0) {
			VLOG_ERR("Untrusted %s (mode 0%o, owner %u)", *pszFiles, static_cast<unsigned>(st.st_mode),
				 static_cast<unsigned>(st.st_uid));
			return 0;
		}
		if (st.st_size < vexo::account::kMinIndexSize) {
			VLOG_ERR("Wrong size of %s (%lld)", *pszFiles, static_cast<long long>(st.st_size));
			return 0;
		}
	}
	return 1;
}
