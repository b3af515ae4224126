/*
 * Rebuilds the list in a block twice the size and frees the old one, so earlier item pointers die.
 * On failure the old list stays whole and owned by the caller.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sz_list_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VLIBSZLIST *VLIBCSzListExpand(VLIBSZLIST *pList)
{
	return vexo::guard<VLIBSZLIST *>(nullptr, [&]() -> VLIBSZLIST * {
		using namespace vexo::szlist;
		VCHECK_PARAM(pList != nullptr, nullptr);
		if (pList->cbTotal > INT_MAX / 2) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		const int cbTotal = 2 * pList->cbTotal;
		auto *pNew = static_cast<VLIBSZLIST *>(std::malloc(static_cast<size_t>(cbTotal)));
		if (pNew == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		init(pNew, cbTotal, pList->sortType);

		// The strings are stored afresh in item order, which drops those of removed items.
		for (int i = 0; i < pList->nItem; i++) {
			const char *p = pList->pszItem[i];
			// Fillers are known by address, so they must point at the new block's pEmpty.
			pNew->pszItem[i] = is_filler(pList, p) ? pNew->pEmpty : store_string(pNew, p, std::strlen(p));
		}
		pNew->nItem = pList->nItem;
		// Free space is the gap between the pointer array's end and the lowest string.
		pNew->cbFree = static_cast<int>(pNew->pEnd - reinterpret_cast<char *>(&pNew->pszItem[pNew->nItem]));
		std::free(pList);
		return pNew;
	});
}
