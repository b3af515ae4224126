/*
 * Replaces the first occurrence of szOld, in place or into szOut: 1 when replaced, 0 when absent
 * with nothing written, -1 on error.
 */
#include <cstdint>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" int VLIBCStrReplace(char *sz, const char *szOld, const char *szNew, char *szOut, int cbOut)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(sz != nullptr && szOld != nullptr && szNew != nullptr, -1);

		const size_t len = std::strlen(sz);
		const size_t cchOld = std::strlen(szOld);
		const size_t cchNew = std::strlen(szNew);
		// The bound applies in place too, and before the search: turning "-" into "::" in "a-b"
		// needs 3 - 1 + 2 + 1 = 5 bytes.
		if (static_cast<int64_t>(len) - static_cast<int64_t>(cchOld) + static_cast<int64_t>(cchNew) + 1 > cbOut) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		char *at = std::strstr(sz, szOld);
		if (at == nullptr)
			return 0;

		const size_t cchHead = static_cast<size_t>(at - sz);
		const size_t cchTail = len - cchHead - cchOld;
		char *out = szOut != nullptr ? szOut : sz;
		if (out != sz)
			std::memmove(out, sz, cchHead);
		// The tail moves first, with its terminator: in place, a longer szNew would overwrite its
		// start.
		std::memmove(out + cchHead + cchNew, at + cchOld, cchTail + 1);
		std::memcpy(out + cchHead, szNew, cchNew);
		return 1;
	});
}
