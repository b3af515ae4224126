/*
 * Upper-cases UTF-8 text through UTF-16 into the caller's buffer and returns the byte length
 * without the terminator. A result of cbDst or more means that the text was not stored, and the
 * caller can retry with that length plus one.
 */
#include <unicode/ustring.h>

#include "unicode_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::unicode;
		VCHECK_PARAM(src != nullptr && cbDst >= 0 && (dst != nullptr || cbDst == 0), -1);

		if (*src == '\0') {
			if (cbDst > 0)
				*dst = '\0';
			return 0;
		}
		int32_t cch = 0;
		U16Buf upper = upper_from_utf8(src, &cch);
		if (!upper)
			return -1;

		// Measure first, so that dst receives either the whole text or nothing.
		UErrorCode st = U_ZERO_ERROR;
		int32_t cb = 0;
		u_strToUTF8(nullptr, 0, &cb, upper.get(), cch, &st);
		if (st != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(st)) {
			VERR(VLIBC_ERR_UNICODE);
			return -1;
		}
		// The terminator needs a byte too: 5 bytes of text need cbDst 6, and with 5 the call
		// returns 5.
		if (cb >= cbDst) {
			if (cbDst > 0)
				*dst = '\0';
			return cb;
		}
		st = U_ZERO_ERROR;
		u_strToUTF8(dst, cbDst, &cb, upper.get(), cch, &st);
		if (U_FAILURE(st)) {
			*dst = '\0';
			VERR(VLIBC_ERR_UNICODE);
			return -1;
		}
		return cb;
	});
}
