/*
 * Reads one configuration list and tells whether the item is in it: 1 for yes, 0 for no, -1 on
 * failure.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgConfigInfoFind(const char *szService, const char *szItem, int key)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != szItem, -1);
		vexo::svc::List list;
		if (VLIBServicecfgConfigInfoGet(szService, key, list.addr()) != 0)
			return -1;
		return list.has(szItem) ? 1 : 0;
	});
}
