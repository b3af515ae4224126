/*
 * Upper-cases null-terminated UTF-16 into a malloc'd buffer that the caller owns, growing it when
 * the result and its terminator do not fit. *pDst may therefore point to a new block after the
 * call.
 */
#include <cstdlib>
#include <unicode/ustring.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

extern "C" int VLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **pDst, int cchDst)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(src != nullptr && pDst != nullptr && *pDst != nullptr && cchDst > 0, -1);

		const char *szLocale = nullptr;
		if (VLIBCUnicodeGetLocale(0, &szLocale) < 0)
			return -1;

		UErrorCode st = U_ZERO_ERROR;
		int32_t len = u_strToUpper(*pDst, cchDst, src, -1, szLocale, &st);
		// A result that fills the buffer exactly has no terminator: it does not fit either.
		if (st == U_BUFFER_OVERFLOW_ERROR || st == U_STRING_NOT_TERMINATED_WARNING) {
			if (len >= INT32_MAX) {
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			// With cchDst 4 and a result of 4 units, len is 4 and 5 units are allocated.
			void *p = std::realloc(*pDst, (static_cast<size_t>(len) + 1) * sizeof(UChar));
			if (p == nullptr) {
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			*pDst = static_cast<UChar *>(p);
			// ICU does nothing when entered with a failure code, so the overflow is cleared before
			// the second pass.
			st = U_ZERO_ERROR;
			len = u_strToUpper(*pDst, len + 1, src, -1, szLocale, &st);
		}
		if (U_FAILURE(st)) {
			VERR(VLIBC_ERR_UNICODE);
			return -1;
		}
		return len;
	});
}
