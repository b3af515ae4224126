/*
 * Plain wrapper over std::rename, which on POSIX replaces an existing target.
 */
#include <cstdio>

#include "vexocore/file.h"

extern "C" int VLIBCSysRename(const char *szOld, const char *szNew)
{
	return std::rename(szOld, szNew);
}
