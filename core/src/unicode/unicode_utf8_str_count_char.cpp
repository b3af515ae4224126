/*
 * Counts code points, not bytes or UTF-16 units: a surrogate pair counts as one, and a combining
 * accent as its own.
 */
#include <unicode/ustring.h>

#include "unicode_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrCountChar(const char *sz)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::unicode;
		VCHECK_PARAM(sz != nullptr, -1);

		int32_t cch = 0;
		U16Buf text = from_utf8(sz, &cch);
		if (!text)
			return -1;
		return u_countChar32(text.get(), cch);
	});
}
