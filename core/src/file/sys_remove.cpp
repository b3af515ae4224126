/*
 * Plain wrapper over std::remove, which also takes empty directories.
 */
#include <cstdio>

#include "vexocore/file.h"

extern "C" int VLIBCSysRemove(const char *szPath)
{
	return std::remove(szPath);
}
