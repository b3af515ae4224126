/*
 * Finds the services of a set that conflict with each other, by gathering the conflict names of
 * its members and keeping those that are in the set themselves.
 */
#include <cstdio>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceConflictServGet(const VLIBSZLIST *pSet, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != pSet && nullptr != ppList && nullptr != *ppList, -1);
		for (int i = 0; i < pSet->nItem; ++i)
			if (VLIBServicecfgConfigInfoGet(pSet->pszItem[i], VEXO_SERVICE_INFO_CONFLICT, ppList) != 0)
				return -1;
		vexo::svc::List both;
		for (int i = 0; i < (*ppList)->nItem; ++i)
			if (VLIBCSzListFind(pSet, (*ppList)->pszItem[i]) >= 0)
				vexo::svc::push(both, (*ppList)->pszItem[i]);
		// Without a clash *ppList keeps all the names gathered above.
		if (both.size() == 0)
			return 0;
		std::fputs("conflict and dependency error\n", stdout);
		std::fflush(stdout);
		VERR(VEXO_SERVICE_ERR_CONFLICT_DEP);
		// From here the caller's list holds only the clashing services, which explain the -1.
		vexo::svc::replace(ppList, both.get());
		return -1;
	});
}
