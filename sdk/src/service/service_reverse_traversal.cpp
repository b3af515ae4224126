/*
 * Collects the services that depend on this one, using traverse in its reverse direction; the
 * caller creates the list.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceReverseTraversal(const char *szService, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService && nullptr != ppList && nullptr != *ppList, -1);
		return vexo::svc::traverse(szService, true, ppList);
	});
}
