/*
 * Filters services by a status mask in one of two ways. With ppOut the matches are appended there;
 * without it the entries that do not match are removed from pList itself.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceStatusSelect(VLIBSZLIST *pList, int mask, VLIBSZLIST **ppOut)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != pList && (nullptr == ppOut || nullptr != *ppOut), -1);
		bool ok = true;
		if (ppOut) {
			for (int i = 0; i < pList->nItem; ++i) {
				if (vexo::svc::status_in(pList->pszItem[i], mask, ok))
					vexo::svc::push(ppOut, pList->pszItem[i]);
				else if (!ok)
					return -1;
			}
			return 0;
		}
		// Walks backwards so that a removal does not shift entries still to be visited.
		for (int i = pList->nItem - 1; i >= 0; --i) {
			if (vexo::svc::status_in(pList->pszItem[i], mask, ok))
				continue;
			if (!ok)
				return -1;
			VLIBCSzListRemove(pList, i);
		}
		return 0;
	});
}
