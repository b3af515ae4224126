#include <cstring>

#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" char *VLIBCStrSepNext(char **pszCursor, const char *szDelims)
{
	VCHECK_PARAM(pszCursor != nullptr && szDelims != nullptr, nullptr);
	for (char *tok; (tok = strsep(pszCursor, szDelims)) != nullptr;) {
		if (*tok != '\0')
			return tok;
	}
	return nullptr;
}
