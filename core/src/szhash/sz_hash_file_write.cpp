/*
 * Writes an optional section line, then the live pairs in slot order through one format, stopping
 * at the first failed write with the earlier output already sent.
 */
#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"

extern "C" int VLIBCSzHashFileWrite(FILE *fp, const char *szSection, const VLIBSZHASH *pHash, const char *szFormat)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(fp != nullptr && pHash != nullptr, -1);
		if (VLIBCFileCheckFormat(szFormat) < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const char *fmt = szFormat != nullptr ? szFormat : "%s=%s\n";

		if (szSection != nullptr && std::fprintf(fp, "[%s]\n", szSection) < 0) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		for (int i = 0; i < pHash->nSlot; i++) {
			const VLIBSZHASHSLOT &s = pHash->slot[i];
			// The key decides: a removed slot has a null key but keeps its value.
			if (s.pszKey != nullptr && std::fprintf(fp, fmt, s.pszKey, s.pszValue) < 0) {
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
		}
		return 0;
	});
}
