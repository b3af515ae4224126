/*
 * Joins the items of a list into one new string, which the caller releases with free(), and
 * returns its length.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/str.h"

extern "C" int VLIBCStrJoin(const VLIBSZLIST *pList, const char *szSep, char **pszOut)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBCStrJoin", {pList ? std::to_string(pList->nItem) : "(null)",
								      vexo::os::arg(szSep)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pList && szSep && pszOut, -1);
		std::string joined;
		for (int i = 0; i < pList->nItem; i++) {
			// The separator goes before each item but the first: a and b with "," give "a,b" and
			// 3. An empty list gives an empty string and 0, not an error.
			if (i)
				joined += szSep;
			joined += VLIBCSzListGet(pList, i);
		}
		char *out = static_cast<char *>(std::malloc(joined.size() + 1));
		if (!out) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::memcpy(out, joined.c_str(), joined.size() + 1);
		*pszOut = out;
		return static_cast<int>(joined.size());
	});
}
