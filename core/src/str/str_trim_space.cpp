/*
 * Trims white space from both ends, then removes one enclosing pair of double quotes, and returns
 * the length left. Blanks inside the quotes stay.
 */
#include <cstdint>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

namespace {

bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

extern "C" int VLIBCStrTrimSpace(char *sz, char *szOut)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(sz != nullptr, -1);
		const size_t len = std::strlen(sz);
		const auto at = reinterpret_cast<uintptr_t>(szOut);
		const auto begin = reinterpret_cast<uintptr_t>(sz);
		// szOut may be sz itself, but may not start between the text's second byte and its
		// terminator. Its size is not passed, so the caller must provide enough room.
		VCHECK_PARAM(szOut == nullptr || at <= begin || at > begin + len, -1);

		const char *b = sz;
		const char *e = sz + len;
		while (b < e && is_space(*b))
			b++;
		while (e > b && is_space(e[-1]))
			e--;
		// One pair of quotes: a lone quote stays, two quotes alone leave the empty text.
		if (e - b >= 2 && *b == '"' && e[-1] == '"') {
			b++;
			e--;
		}
		const size_t n = static_cast<size_t>(e - b);
		char *out = szOut != nullptr ? szOut : sz;
		// In place, source and destination can overlap, which memcpy() does not allow.
		std::memmove(out, b, n);
		out[n] = '\0';
		return static_cast<int>(n);
	});
}
