#include <cstddef>
#include <sys/stat.h>
#include <unistd.h>

#include "user/user_internal.h"
#include "vexocore/diag.h"

namespace vexo::account {

bool index_file_healthy(const char *path, const struct stat &st)
{
	// The index lives at a fixed name in a folder everyone writes: only root's own plain file,
	// which no one else may write, is trusted; anything else is built anew.
	if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0) {
		VLOG_ERR("Untrusted %s (mode 0%o, owner %u)", path, static_cast<unsigned>(st.st_mode),
			 static_cast<unsigned>(st.st_uid));
		return false;
	}
	if (st.st_size < kMinIndexSize) {
		VLOG_ERR("Wrong size of %s (%lld)", path, static_cast<long long>(st.st_size));
		return false;
	}
	return true;
}

} // namespace vexo::account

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
		if (!vexo::account::index_file_healthy(*pszFiles, st))
			return 0;
	}
	return 1;
}
