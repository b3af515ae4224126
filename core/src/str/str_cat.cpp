/*
 * Appends a text to a heap buffer that grows as needed, with its pointer and size kept by the
 * caller.
 */
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

namespace {

// On failure the old buffer and its size stay as they were and still belong to the caller.
bool resize(char **pszBuf, int *pcbBuf, size_t cb)
{
	if (cb > INT_MAX) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	void *p = std::realloc(*pszBuf, cb);
	if (p == nullptr) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	*pszBuf = static_cast<char *>(p);
	*pcbBuf = static_cast<int>(cb);
	return true;
}

} // namespace

extern "C" int VLIBCStrCat(char **pszBuf, int *pcbBuf, const char *sz)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pszBuf != nullptr && pcbBuf != nullptr, -1);
		const size_t len = sz != nullptr ? std::strlen(sz) : 0;

		if (*pszBuf == nullptr || *pcbBuf < 1) {
			if (!resize(pszBuf, pcbBuf, len >= 1023 ? len + 1 : 1024))
				return -1;
			// The zeroed buffer reads as an empty text, so the append below starts at offset 0.
			std::memset(*pszBuf, 0, static_cast<size_t>(*pcbBuf));
		}
		if (len == 0)
			return 0;

		const size_t cch = strnlen(*pszBuf, static_cast<size_t>(*pcbBuf));
		// The terminator needs a byte too: with 1000 characters in 1024 bytes, 23 more fit, while
		// 24 make the buffer grow to 2048.
		if (static_cast<size_t>(*pcbBuf) - cch <= len) {
			// sz may be a part of the buffer itself: follow it when the buffer moves.
			const auto at = reinterpret_cast<uintptr_t>(sz) - reinterpret_cast<uintptr_t>(*pszBuf);
			// The difference is unsigned, so an address below the buffer wraps to a huge value and
			// one comparison covers both ends.
			const bool bInside = at < static_cast<size_t>(*pcbBuf);
			if (!resize(pszBuf, pcbBuf, static_cast<size_t>(*pcbBuf) + (len > 1022 ? len + 1 : 1024)))
				return -1;
			if (bInside)
				sz = *pszBuf + at;
		}
		// len was measured earlier: when sz lies in the buffer, the first byte written here
		// replaces its terminator.
		std::memmove(*pszBuf + cch, sz, len);
		(*pszBuf)[cch + len] = '\0';
		return 0;
	});
}
