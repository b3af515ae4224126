/*
 * Keeps the list's block layout and its searches. Item pointers grow up from the header while
 * strings grow down from the block's end, and cbFree tracks the gap between them.
 */
#include <cstring>

#include "sz_list_internal.h"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

namespace vexo::szlist {

Order order_of(int sortType)
{
	if (sortType & VLIBC_SZLIST_SORT_BYTES)
		return Order::bytes;
	if (sortType & VLIBC_SZLIST_SORT_CASELESS)
		return Order::caseless;
	return Order::none;
}

void init(VLIBSZLIST *pList, int cbTotal, int sortType)
{
	pList->cbTotal = cbTotal;
	pList->nItem = 0;
	pList->cbFree = cbTotal - kHeader;
	pList->sortType = sortType;
	pList->pEnd = block_end(pList);
	pList->pEmpty = pList->pEnd - 1;
	*pList->pEmpty = '\0';
}

std::size_t string_cost(const VLIBSZLIST *pList, std::size_t len)
{
	// In a fresh list "ab" costs 3 and its NUL lands on the pEmpty byte, which stays zero; an
	// empty string costs 2, so its address differs from pEmpty.
	const bool bOnEmpty = len == 0 && pList->pEnd == pList->pEmpty + 1;
	return len + 1 + (bOnEmpty ? 1 : 0);
}

char *store_string(VLIBSZLIST *pList, const char *sz, std::size_t len)
{
	pList->pEnd -= string_cost(pList, len);
	std::memcpy(pList->pEnd, sz, len);
	pList->pEnd[len] = '\0';
	return pList->pEnd;
}

int compare(Order order, const char *a, const char *b)
{
	if (order == Order::caseless)
		return VLIBCUnicodeUTF8StrCaseCmp(a, b);
	const int c = std::strcmp(a, b);
	// Reduced to -1, 0 or 1, so that a byte comparison can't yield -2, the failure mark.
	return (c > 0) - (c < 0);
}

int search(const VLIBSZLIST *pList, Order order, const char *sz)
{
	int lo = 0;
	int hi = pList->nItem - 1;
	while (lo <= hi) {
		const int mid = lo + (hi - lo) / 2;
		const int c = compare(order, sz, pList->pszItem[mid]);
		if (c == -2)
			break;
		if (c == 0)
			return mid;
		if (c < 0)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	// The complement is negative even for insertion point 0 (-1), so a miss can't be mistaken for
	// a match at index 0.
	return ~lo;
}

int find(const VLIBSZLIST *pList, const char *sz, Order order)
{
	VCHECK_PARAM(pList != nullptr && sz != nullptr, -1);
	const Order listOrder = order_of(pList->sortType);
	// A binary search in an order other than the list's own would miss items.
	VCHECK_PARAM(listOrder == Order::none || listOrder == order, -1);

	if (listOrder == order) {
		const int r = search(pList, order, sz);
		return r >= 0 ? r : -1;
	}
	for (int i = 0; i < pList->nItem; i++) {
		const char *p = pList->pszItem[i];
		if (!is_filler(pList, p) && compare(order, sz, p) == 0)
			return i;
	}
	return -1;
}

} // namespace vexo::szlist
