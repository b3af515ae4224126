/*
 * Runs a System V service's script with "start".
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlStart(const char *szName)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szName, -1);
		return vexo::svc::sysv(szName, "start");
	});
}
