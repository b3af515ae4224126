#include <climits>
#include <cstdlib>
#include <cstring>

#include "sz_hash_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBCSzHashSetValue(VLIBSZHASH **pHash, const char *szKey, const char *szValue)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::szhash;
		VCHECK_PARAM(pHash != nullptr && *pHash != nullptr && szKey != nullptr && szValue != nullptr, -1);

		VLIBSZHASH *pCur = *pHash;
		const size_t cchKey = std::strlen(szKey);
		const size_t cchValue = std::strlen(szValue);
		if (cchKey > INT_MAX / 2 || cchValue > INT_MAX / 2) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}

		// One walk finds the key's own slot or the free slot it would take.
		int iSlot = place(pCur, szKey);
		VLIBSZHASH *pNew;
		if (iSlot >= 0 && pCur->slot[iSlot].pszKey != nullptr) {
			char *pOld = pCur->slot[iSlot].pszValue;
			if (cchValue <= std::strlen(pOld)) {
				std::memmove(pOld, szValue, cchValue + 1);
				return iSlot;
			}
			pNew = make_room(pCur, static_cast<int64_t>(cchValue) + 1);
			if (pNew == nullptr)
				return -1;
			if (pNew != pCur)
				iSlot = lookup(pNew, szKey);
			pNew->slot[iSlot].pszValue = store(pNew, szValue, cchValue);
		} else {
			pNew = make_room(pCur, static_cast<int64_t>(cchKey) + static_cast<int64_t>(cchValue) + 2);
			if (pNew == nullptr)
				return -1;
			// A table without a free slot is full, and growth always leaves it one.
			if (pNew != pCur)
				iSlot = place(pNew, szKey);
			store_pair(pNew, iSlot, szKey, szValue);
		}
		// The old block goes only now: key and value may have pointed into it.
		if (pNew != pCur) {
			std::free(pCur);
			*pHash = pNew;
		}
		return iSlot;
	});
}
