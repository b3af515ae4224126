// TEMPORARY stand-in for the core library's string list, until it lands; delete with
// updater/pending_decls.h. Only what the updater uses: allocate, push, get and free. Each item
// is a separate copy here; the real list keeps everything in one block.
#include <cstdlib>
#include <cstring>

#include "pending_decls.h"
#include "vexocore/diag.h"

namespace {

constexpr int kHeader = static_cast<int>(sizeof(VLIBSZLIST));

int capacity(const VLIBSZLIST *l)
{
	return (l->cbTotal - kHeader) / static_cast<int>(sizeof(char *));
}

} // namespace

extern "C" VLIBSZLIST *VLIBCSzListAlloc(int cbSize)
{
	int cb = cbSize < 512 ? 512 : cbSize;
	auto *l = static_cast<VLIBSZLIST *>(std::calloc(1, cb));
	if (!l) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	l->cbTotal = cb;
	l->cbFree = cb - kHeader;
	return l;
}

extern "C" void VLIBCSzListFree(VLIBSZLIST *pList)
{
	if (!pList)
		return;
	for (int i = 0; i < pList->nItem; i++)
		std::free(pList->pszItem[i]);
	std::free(pList);
}

extern "C" const char *VLIBCSzListGet(const VLIBSZLIST *pList, int index)
{
	VCHECK_PARAM(pList && index >= 0 && index < pList->nItem, nullptr);
	return pList->pszItem[index];
}

extern "C" int VLIBCSzListPush(VLIBSZLIST **ppList, const char *sz)
{
	VCHECK_PARAM(ppList && *ppList && sz, -1);
	VLIBSZLIST *l = *ppList;
	if (l->nItem >= capacity(l)) {
		auto *bigger = static_cast<VLIBSZLIST *>(std::realloc(l, 2 * l->cbTotal));
		if (!bigger) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		bigger->cbTotal *= 2;
		*ppList = l = bigger;
	}
	char *copy = ::strdup(sz);
	if (!copy) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	l->pszItem[l->nItem] = copy;
	l->cbFree = (capacity(l) - l->nItem - 1) * static_cast<int>(sizeof(char *));
	return l->nItem++;
}
