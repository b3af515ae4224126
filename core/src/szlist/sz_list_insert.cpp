/*
 * Inserts a copy of a string, doubling the block until string and pointers fit, then shifting
 * later items up or filling a gap. In a sorted list the search replaces the caller's index.
 */
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sz_list_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBCSzListInsert(VLIBSZLIST **pList, int index, const char *sz)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::szlist;
		VCHECK_PARAM(pList != nullptr && *pList != nullptr && sz != nullptr, -1);

		VLIBSZLIST *pCur = *pList;
		const Order order = order_of(pCur->sortType);
		if (order != Order::none) {
			const int r = search(pCur, order, sz);
			// A miss returns the complement of the insertion point: -3 gives index 2. A duplicate
			// goes in just before the equal item found.
			index = r >= 0 ? r : ~r;
		}
		VCHECK_PARAM(index >= 0, -1);

		const std::size_t len = std::strlen(sz);
		// Beyond the end, the gap up to index is filled with fillers.
		const int64_t nNewPtr = index <= pCur->nItem ? 1 : int64_t{index} - pCur->nItem + 1;
		// With 3 items and index 5, nNewPtr is 3: two fillers and the new string.
		if (len > INT_MAX || nNewPtr > INT_MAX / kPtr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}

		// A string that lives in this very list must outlive the block growth frees.
		vexo::UniqueMalloc<char> copy;
		for (;;) {
			// Worked out again after each growth, since the rebuild moves pEnd and so can change
			// string_cost.
			const int64_t need = static_cast<int64_t>(string_cost(pCur, len)) + nNewPtr * kPtr;
			if (need <= pCur->cbFree)
				break;
			const char *pBlock = reinterpret_cast<const char *>(pCur);
			if (!copy && sz >= pBlock && sz < pBlock + pCur->cbTotal) {
				copy.reset(strdup(sz));
				if (!copy) {
					VERR(VLIBC_ERR_NO_MEMORY);
					return -1;
				}
				sz = copy.get();
			}
			VLIBSZLIST *pGrown = VLIBCSzListExpand(pCur);
			if (pGrown == nullptr)
				return -1;
			*pList = pCur = pGrown;
		}

		// Must come before store_string, which moves pEnd and so could change the cost of an empty
		// string.
		const int cost = static_cast<int>(string_cost(pCur, len) + static_cast<std::size_t>(nNewPtr * kPtr));
		char *pCopy = store_string(pCur, sz, len);
		if (index < pCur->nItem) {
			std::memmove(&pCur->pszItem[index + 1], &pCur->pszItem[index],
				     static_cast<size_t>(pCur->nItem - index) * sizeof(char *));
			pCur->nItem++;
		} else {
			for (int i = pCur->nItem; i < index; i++)
				pCur->pszItem[i] = pCur->pEmpty;
			pCur->nItem = index + 1;
		}
		pCur->pszItem[index] = pCopy;
		pCur->cbFree -= cost;
		return index;
	});
}
