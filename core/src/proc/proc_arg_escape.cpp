/*
 * Puts a backslash before each byte, so n bytes need 2n + 1: "ab" needs 5.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCProcArgEscape(const char *szSrc, char *szDst, int cbDst)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szSrc != nullptr && szDst != nullptr, -1);
		if (cbDst <= 0) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		int out = 0;
		for (const char *p = szSrc; *p; p++) {
			// Each character takes two bytes, and the terminator one.
			if (out + 3 > cbDst) {
				// With room for 4, "ab" stops after its first pair, leaving a terminated prefix.
				szDst[out] = '\0';
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			szDst[out++] = '\\';
			szDst[out++] = *p;
		}
		szDst[out] = '\0';
		return 0;
	});
}
