#include <cstring>

#include "file_internal.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
	VCHECK_PARAM(szLine != nullptr && szKey != nullptr, 0);
	if (char *eq = std::strchr(szLine, '='))
		*eq = '\0';
	return vexo::file::key_match(szLine, szKey) ? 1 : 0;
}
