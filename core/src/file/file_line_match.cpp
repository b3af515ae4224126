/*
 * Null-checked C entry to line_match, whose answer it turns into 1 or 0.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(szLine != nullptr && szPattern != nullptr, 0);
		return vexo::file::line_match(szLine, szPattern, flags) ? 1 : 0;
	});
}
