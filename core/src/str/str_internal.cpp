/*
 * Does the shared work of the splitting and the formatting functions: one turns a text into list
 * entries, the other repeats a formatting attempt until the buffer is large enough.
 */
#include <cstdlib>
#include <cstring>

#include "str_internal.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace vexo::str {

int split(const char *sz, const char *szDelims, VLIBSZLIST **ppList, bool bKeepEmpty)
{
	VCHECK_PARAM(sz != nullptr && szDelims != nullptr && ppList != nullptr && *ppList != nullptr, -1);

	// strsep() writes terminators into the text it splits, so it works on a copy.
	UniqueMalloc<char> copy(strdup(sz));
	if (!copy) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	int n = 0;
	char *cursor = copy.get();
	for (char *tok; (tok = strsep(&cursor, szDelims)) != nullptr;) {
		if (*tok == '\0' && !bKeepEmpty)
			continue;
		// Tokens pushed before a failure stay in the list.
		if (VLIBCSzListPush(ppList, tok) < 0)
			return -1;
		n++;
	}
	return n;
}

char *format_into(char *szBuf, int *pcbBuf, int *pcchOut, const char *format, va_list ap)
{
	int cb = 256;
	if (szBuf == nullptr) {
		szBuf = static_cast<char *>(std::malloc(static_cast<size_t>(cb)));
		if (szBuf == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
	} else {
		cb = *pcbBuf;
	}
	for (;;) {
		va_list aq;
		// Formatting uses up its argument list, so each round needs a fresh copy of ap.
		va_copy(aq, ap);
		const int rc = VLIBCStrVPrintf(&szBuf, &cb, pcchOut, format, aq);
		va_end(aq);
		if (rc < 0) {
			// After a format error szBuf is already NULL and this does nothing; after a memory
			// failure the buffer is still allocated.
			std::free(szBuf);
			return nullptr;
		}
		if (rc == 0)
			break;
	}
	if (pcbBuf != nullptr)
		*pcbBuf = cb;
	return szBuf;
}

} // namespace vexo::str
