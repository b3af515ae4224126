/*
 * Decodes ";," to ':' and ";;" to ';', returning the decoded length: "a;,b;;c" becomes "a:b;c",
 * length 5.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" int VLIBCStrDecodeColon(const char *szSrc, char *szDst, int cbDst)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szSrc != nullptr && szDst != nullptr && szDst != szSrc, -1);
		// Decoding never lengthens the text, so room for the source and its terminator is enough.
		if (cbDst < 0 || static_cast<size_t>(cbDst) < std::strlen(szSrc) + 1) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		char *out = szDst;
		for (const char *p = szSrc; *p != '\0'; p++) {
			if (*p != ';') {
				*out++ = *p;
			} else if (p[1] == ',') {
				*out++ = ':';
				p++;
			} else if (p[1] == ';') {
				*out++ = ';';
				p++;
			} else {
				break; // an unknown escape ends the name
			}
		}
		*out = '\0';
		return static_cast<int>(out - szDst);
	});
}
