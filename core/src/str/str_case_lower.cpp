/*
 * Lowers a text byte by byte under the current C locale, in place or into szOut, and returns the
 * text written.
 */
#include <cctype>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" char *VLIBCStrCaseLower(const char *sz, int /*reserved*/, char *szOut, int cbOut)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		VCHECK_PARAM(sz != nullptr, nullptr);
		const size_t len = std::strlen(sz);
		if (szOut != nullptr && (cbOut < 0 || static_cast<size_t>(cbOut) < len + 1)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return nullptr;
		}
		// Without an output buffer the caller's text is changed in place.
		char *out = szOut != nullptr ? szOut : const_cast<char *>(sz);
		// The loop includes index len, which copies the terminator. The cast keeps bytes above 127
		// from reaching tolower() as negative values.
		for (size_t i = 0; i <= len; i++)
			out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(sz[i])));
		return out;
	});
}
