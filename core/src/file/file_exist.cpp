/*
 * Gives 1 for a regular file, also through a symbolic link, otherwise 0.
 */
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/file.h"

extern "C" int VLIBCFileExist(const char *szPath)
{
	return vexo::guard(0, [&] {
		struct stat st;
		return szPath != nullptr && ::stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
	});
}
