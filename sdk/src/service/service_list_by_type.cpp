/*
 * Enumerates the services and appends those whose predicate answers 1 for a type bit set in the
 * mask. The result is the size of the caller's list, so entries it held before the call count too.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceListByType(int typeMask, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != ppList && nullptr != *ppList, -1);
		static const struct {
			int bit;
			int (*is)(const char *);
		} kTypes[] = {{VLIB_SERVICE_TYPE_IP_SENSITIVE, VLIBServiceIsIpSensitive},
			      {VLIB_SERVICE_TYPE_MTU_SENSITIVE, VLIBServiceIsMtuSensitive},
			      {VLIB_SERVICE_TYPE_HOSTNAME_SENSITIVE, VLIBServiceIsHostnameSensitive},
			      {VLIB_SERVICE_TYPE_FILE_PROTOCOL, VLIBServiceIsFileProtocol},
			      {VLIB_SERVICE_TYPE_APPLICATION, VLIBServiceIsApp}};
		vexo::svc::List all;
		if (VLIBServiceEnum(all.addr()) != 0)
			return -1;
		for (int i = 0; i < all.size(); ++i)
			for (auto &t : kTypes)
				if ((typeMask & t.bit) && t.is(all[i]) == 1) {
					vexo::svc::push(ppList, all[i]);
					// One match is enough, so a service that fits two requested types is pushed
					// once.
					break;
				}
		return (*ppList)->nItem;
	});
}
