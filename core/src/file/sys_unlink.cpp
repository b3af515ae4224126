/*
 * Plain wrapper over unlink, which on Linux refuses directories.
 */
#include <unistd.h>

#include "vexocore/file.h"

extern "C" int VLIBCSysUnlink(const char *szPath)
{
	return ::unlink(szPath);
}
