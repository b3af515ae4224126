/*
 * Matches a line's key after cutting the line at its first "=", so the caller's buffer is changed.
 */
#include <cstring>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(szLine != nullptr && szKey != nullptr, 0);
		if (char *eq = std::strchr(szLine, '='))
			*eq = '\0';
		return vexo::file::key_match(szLine, szKey) ? 1 : 0;
	});
}
