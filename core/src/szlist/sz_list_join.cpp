/*
 * Joins the items into a heap buffer that the caller owns and that grows by realloc when too
 * small. An empty list returns 0 and leaves the buffer as it was.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"

extern "C" int VLIBCSzListJoin(const VLIBSZLIST *pList, const char *szSep, char **pBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (pList == nullptr || szSep == nullptr || pBuf == nullptr || pcbBuf == nullptr || *pcbBuf < 0) {
			VLOG_ERR("Parameter error");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (pList->nItem == 0)
			return 0;

		const size_t cchSep = std::strlen(szSep);
		// Counts a separator after every item, the last included: "a" and "bc" with ", " need 1 +
		// 3 + 4 = 8 bytes, though the finished text "a, bc" fills 6 with its NUL.
		size_t cbNeed = 1;
		for (int i = 0; i < pList->nItem; i++)
			cbNeed += std::strlen(pList->pszItem[i]) + cchSep;
		if (cbNeed > INT_MAX) {
			VLOG_ERR("Out of memory!!");
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		if (*pBuf == nullptr || static_cast<size_t>(*pcbBuf) < cbNeed) {
			// Kept in p first, because a failed realloc leaves the old buffer alive and still the
			// caller's.
			void *p = std::realloc(*pBuf, cbNeed);
			if (p == nullptr) {
				VLOG_ERR("Out of memory!!");
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			*pBuf = static_cast<char *>(p);
			*pcbBuf = static_cast<int>(cbNeed);
		}

		char *out = *pBuf;
		std::memset(out, 0, static_cast<size_t>(*pcbBuf));
		for (int i = 0; i < pList->nItem; i++) {
			const size_t len = std::strlen(pList->pszItem[i]);
			std::memcpy(out, pList->pszItem[i], len);
			std::memcpy(out + len, szSep, cchSep);
			out += len + cchSep;
		}
		*(out - cchSep) = '\0';
		return static_cast<int>(cbNeed);
	});
}
