/*
 * Holds the shared locale and collator state, and converts UTF-8 text to UTF-16 buffers,
 * upper-cased on request. The caller owns each buffer; null means failure.
 */
#include <cstdlib>
#include <cstring>
#include <unicode/ustring.h>

#include "unicode_internal.h"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

namespace vexo::unicode {

char g_szLocale[32];
// Once set, unforced VLIBCUnicodeGetLocale calls skip the name search.
bool g_bLocaleAccepted;
UCollator *g_pCollator;

U16Buf from_utf8(const char *sz, int32_t *pcch)
{
	const size_t cb = std::strlen(sz);
	// A UTF-16 form never has more units than the UTF-8 form has bytes.
	const size_t cch = 2 * cb + 1;
	// ICU takes lengths as int32_t, so a larger count would not survive the casts below.
	if (cch > INT32_MAX) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	U16Buf buf(static_cast<UChar *>(std::malloc(cch * sizeof(UChar))));
	if (!buf) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	UErrorCode st = U_ZERO_ERROR;
	u_strFromUTF8(buf.get(), static_cast<int32_t>(cch), pcch, sz, static_cast<int32_t>(cb), &st);
	if (U_FAILURE(st)) {
		VERR(VLIBC_ERR_UNICODE);
		return nullptr;
	}
	return buf;
}

U16Buf upper_from_utf8(const char *sz, int32_t *pcch)
{
	int32_t cch = 0;
	U16Buf src = from_utf8(sz, &cch);
	if (!src)
		return nullptr;
	// Upper-casing can lengthen text, as when one sharp s becomes SS.
	const int cchUpper = 2 * cch + 1;
	U16Buf upper(static_cast<UChar *>(std::malloc(static_cast<size_t>(cchUpper) * sizeof(UChar))));
	if (!upper) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	// The call gets the pointer's address, so ownership is dropped first and whatever p then holds
	// is taken back.
	UChar *p = upper.release();
	const int len = VLIBCUnicodeUTF16StrUpper(src.get(), &p, cchUpper);
	upper.reset(p);
	if (len < 0)
		return nullptr;
	*pcch = len;
	return upper;
}

} // namespace vexo::unicode
