/*
 * Gathers what traverse finds from the service, adds the service itself and checks the resources
 * of the whole set. The output list is optional.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceResourceTraversal(const char *szService, int kindMask, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService && (nullptr == ppList || nullptr != *ppList), -1);
		vexo::svc::List set;
		if (vexo::svc::traverse(szService, false, set.addr()) != 0)
			return -1;
		vexo::svc::push(set, szService);
		return vexo::svc::resources_ready(set.get(), kindMask, ppList);
	});
}
