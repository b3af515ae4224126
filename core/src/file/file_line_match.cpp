#include "file_internal.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags)
{
	VCHECK_PARAM(szLine != nullptr && szPattern != nullptr, 0);
	return vexo::file::line_match(szLine, szPattern, flags) ? 1 : 0;
}
