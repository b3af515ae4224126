/*
 * Tells whether an absolute path other than "/" leads to a directory, symbolic links followed. A
 * failed stat also gives 0, but only a bad parameter records an error here.
 */
#include <cstring>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileCheckDir(const char *szPath)
{
	return vexo::guard(0, [&] {
		if (szPath == nullptr || szPath[0] != '/' || std::strlen(szPath) <= 1) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Parameters error. " VERR_FMT, VERR_ARGS);
			return 0;
		}
		struct stat st;
		return ::stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
	});
}
