/*
 * Answers whether a kernel module is present from its directory under /sys/module: 1 when it is
 * there, 0 when it is not, -1 when the question could not be answered.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCProcModuleIsLoad(const char *szModule)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szModule && '\0' != szModule[0], -1);
		char path[PATH_MAX];
		const int n = std::snprintf(path, sizeof path, "/sys/module/%s", szModule);
		if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
			VERR(VLIBC_ERR_STAT); // stat would refuse the name as too long
			return -1;
		}
		struct stat st;
		if (::stat(path, &st) != 0) {
			// Only ENOENT means "not loaded"; any other failure, such as EACCES, leaves the answer
			// open.
			if (errno == ENOENT)
				return 0;
			VERR(VLIBC_ERR_STAT);
			return -1;
		}
		if (!S_ISDIR(st.st_mode)) {
			VERR(VLIBC_ERR_NOT_DIR);
			return -1;
		}
		return 1;
	});
}
