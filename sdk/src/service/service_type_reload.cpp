/*
 * Hands the type mask to type_action with its flag false.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBServiceTypeReload(int typeMask)
{
	return vexo::guard(-1, [&] { return vexo::svc::type_action(typeMask, false); });
}
