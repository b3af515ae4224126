#include <cstdlib>
#include <cstring>

#include "sz_list_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/unicode.h"

namespace {

int by_bytes(const void *a, const void *b)
{
	return std::strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

int without_case(const void *a, const void *b)
{
	return VLIBCUnicodeUTF8StrCaseCmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

} // namespace

extern "C" void VLIBCSzListSortItems(VLIBSZLIST *pList, int sortType)
{
	vexo::guard_void([&] {
		using namespace vexo::szlist;
		if (pList == nullptr)
			return;

		// An unsorted list is sorted; one sorted the other way is sorted again, so that binary
		// searches in the new order stay correct.
		const Order want = order_of(sortType);
		if (want != Order::none && want != order_of(pList->sortType)) {
			int n = 0;
			for (int i = 0; i < pList->nItem; i++) {
				if (!is_filler(pList, pList->pszItem[i]))
					pList->pszItem[n++] = pList->pszItem[i];
			}
			pList->cbFree += (pList->nItem - n) * kPtr;
			pList->nItem = n;
			std::qsort(pList->pszItem, static_cast<size_t>(n), sizeof(char *),
				   want == Order::bytes ? by_bytes : without_case);
		}
		pList->sortType = sortType;
	});
}
