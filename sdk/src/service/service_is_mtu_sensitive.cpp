/*
 * A null name gives 0; otherwise type_key answers for the mtu_sensitive key.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBServiceIsMtuSensitive(const char *szService)
{
	return vexo::guard(0, [&] { return szService ? vexo::svc::type_key(szService, "mtu_sensitive") : 0; });
}
