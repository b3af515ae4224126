// The record list: one family, its four functions in one source.
#include <cstdlib>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/list.h"

// Both callbacks are required here because Append, ForEach and Free go on to use the list without
// testing them again.
extern "C" VLIBCDLIST *VLIBCDListAlloc(VLIBCDLIST_COPY copy, VLIBCDLIST_FREE free)
{
	return vexo::guard<VLIBCDLIST *>(nullptr, [&]() -> VLIBCDLIST * {
		if (const int code = vexo::os::enter("VLIBCDListAlloc", {})) {
			VERR(code);
			return nullptr;
		}
		VCHECK_PARAM(copy && free, nullptr);
		// The zeroed block is already a valid empty list: null head, null tail, count 0.
		auto *list = static_cast<VLIBCDLIST *>(std::calloc(1, sizeof(VLIBCDLIST)));
		if (!list) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		list->copy = copy;
		list->free = free;
		return list;
	});
}

extern "C" int VLIBCDListAppend(VLIBCDLIST *pList, const void *pItem)
{
	return vexo::guard(-1, [&] {
		// The count is read before the parameter check below, so a null list has to be handled
		// here too.
		if (const int code = vexo::os::enter("VLIBCDListAppend", {pList ? std::to_string(pList->count) : "(null)"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pList && pItem, -1);
		auto *node = static_cast<VLIBCDLIST_NODE *>(std::calloc(1, sizeof(VLIBCDLIST_NODE)));
		// CallerCode lives only for this block, so it covers the copy callback and none of the
		// list's own work.
		if (node) {
			vexo::CallerCode caller;
			node->pItem = pList->copy(pItem);
		}
		// Two failures share this exit: no node, or a copy callback that returned null. Nothing is
		// linked yet, so the list stays as it was.
		if (!node || !node->pItem) {
			std::free(node);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		// In an empty list the tail is null, so the node gets a null prev and becomes the head as
		// well as the tail.
		node->prev = pList->pTail;
		if (pList->pTail)
			pList->pTail->next = node;
		else
			pList->pHead = node;
		pList->pTail = node;
		pList->count++;
		return 0;
	});
}

extern "C" int VLIBCDListForEach(VLIBCDLIST *pList, VLIBCDLIST_FUNC func, void *pArg)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBCDListForEach", {pList ? std::to_string(pList->count) : "(null)"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pList && func, -1);
		// The next pointer is read after the callback returns, so the callback must not free the
		// node it is visiting.
		for (VLIBCDLIST_NODE *n = pList->pHead; n; n = n->next) {
			int rc;
			{
				vexo::CallerCode caller;
				rc = func(n->pItem, pArg);
			}
			// Only a negative result stops the walk; zero and positive ones go on to the next
			// item.
			if (rc < 0) {
				VERR(VLIBC_ERR_EXEC);
				return -1;
			}
		}
		return 0;
	});
}

extern "C" void VLIBCDListFree(VLIBCDLIST *pList)
{
	// The result is dropped on purpose: the list is freed whatever enter reports.
	vexo::guard_void([&] { (void)vexo::os::enter("VLIBCDListFree", {}); });
	if (!pList)
		return;
	for (VLIBCDLIST_NODE *n = pList->pHead; n;) {
		// The link is saved first, since the node is gone after the free below.
		VLIBCDLIST_NODE *next = n->next;
		pList->free(n->pItem);
		std::free(n);
		n = next;
	}
	std::free(pList);
}
