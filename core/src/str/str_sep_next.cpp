/*
 * Returns the next non-empty token, or NULL at the end. Tokens point into the caller's text, which
 * strsep() modifies.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" char *VLIBCStrSepNext(char **pszCursor, const char *szDelims)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		VCHECK_PARAM(pszCursor != nullptr && szDelims != nullptr, nullptr);
		for (char *tok; (tok = strsep(pszCursor, szDelims)) != nullptr;) {
			if (*tok != '\0')
				return tok;
		}
		return nullptr;
	});
}
