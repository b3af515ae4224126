#include <cstring>

#include "sz_list_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

using namespace vexo::szlist;

// Where the kept items go: the list's own pointer array (reduced in place) or a new list.
class Sink {
public:
	Sink(VLIBSZLIST *pList, VLIBSZLIST *pNew) : pList_(pList), pNew_(pNew) {}

	bool keep(int i) { return add(i, pList_->pszItem[i]); }
	bool add(int i, const char *sz)
	{
		if (pNew_ != nullptr)
			return VLIBCSzListPush(&pNew_, sz) >= 0;
		pList_->pszItem[nKept_++] = pList_->pszItem[i];
		return true;
	}
	VLIBSZLIST *finish(int sortType)
	{
		if (pNew_ != nullptr) {
			pNew_->sortType = sortType;
			return pNew_;
		}
		pList_->cbFree += (pList_->nItem - nKept_) * kPtr;
		pList_->nItem = nKept_;
		return pList_;
	}
	void fail() { VLIBCSzListFree(pNew_); }

private:
	VLIBSZLIST *pList_;
	VLIBSZLIST *pNew_;
	int nKept_ = 0;
};

// Both lists sorted in the same order: one merge walk.
bool walk_merged(const VLIBSZLIST *pList, const VLIBSZLIST *pOther, Order order, Sink &sink)
{
	int i = 0;
	int j = 0;
	while (i < pList->nItem && j < pOther->nItem) {
		if (is_filler(pList, pList->pszItem[i])) {
			i++;
			continue;
		}
		if (is_filler(pOther, pOther->pszItem[j])) {
			j++;
			continue;
		}
		const int c = compare(order, pList->pszItem[i], pOther->pszItem[j]);
		if (c == 0) {
			if (!sink.keep(i))
				return false;
			i++; // the next item may equal the same item of the other list
		} else if (c < 0) {
			i++;
		} else {
			j++;
		}
	}
	return true;
}

// Only the other list sorted: look each item up in it in its own order.
bool walk_lookup(const VLIBSZLIST *pList, const VLIBSZLIST *pOther, Order order, Sink &sink)
{
	for (int i = 0; i < pList->nItem; i++) {
		const char *sz = pList->pszItem[i];
		if (!is_filler(pList, sz) && find(pOther, sz, order) >= 0 && !sink.keep(i))
			return false;
	}
	return true;
}

// The other list unsorted: compare with each of its items. A new list receives one copy per
// equal item of the other list.
bool walk_scan(const VLIBSZLIST *pList, const VLIBSZLIST *pOther, bool bNew, Sink &sink)
{
	for (int i = 0; i < pList->nItem; i++) {
		const char *sz = pList->pszItem[i];
		if (is_filler(pList, sz))
			continue;
		for (int j = 0; j < pOther->nItem; j++) {
			const char *szOther = pOther->pszItem[j];
			if (is_filler(pOther, szOther) || std::strcmp(sz, szOther) != 0)
				continue;
			if (!sink.add(i, szOther))
				return false;
			if (!bNew)
				break;
		}
	}
	return true;
}

} // namespace

extern "C" VLIBSZLIST *VLIBCSzListAnd(VLIBSZLIST *pList, const VLIBSZLIST *pOther, int flags)
{
	return vexo::guard<VLIBSZLIST *>(nullptr, [&]() -> VLIBSZLIST * {
		VCHECK_PARAM(pList != nullptr && pOther != nullptr, nullptr);
		const Order order = order_of(pList->sortType);
		const Order otherOrder = order_of(pOther->sortType);
		VCHECK_PARAM(order == Order::none || otherOrder == Order::none || order == otherOrder, nullptr);

		const bool bNew = (flags & VLIBC_SZLIST_AND_NEW) != 0;
		VLIBSZLIST *pNew = nullptr;
		if (bNew) {
			pNew = VLIBCSzListAlloc(pList->cbTotal - pList->cbFree);
			if (pNew == nullptr)
				return nullptr;
		}
		Sink sink(pList, pNew);
		bool ok;
		int sortType = bNew ? VLIBC_SZLIST_UNSORTED : pList->sortType;
		if (order != Order::none && otherOrder != Order::none) {
			ok = walk_merged(pList, pOther, order, sink);
			sortType = pList->sortType;
		} else if (otherOrder != Order::none) {
			ok = walk_lookup(pList, pOther, otherOrder, sink);
		} else {
			ok = walk_scan(pList, pOther, bNew, sink);
		}
		if (!ok) {
			sink.fail();
			return nullptr;
		}
		return sink.finish(sortType);
	});
}
