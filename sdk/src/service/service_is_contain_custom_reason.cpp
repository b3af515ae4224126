/*
 * Answers 1 when the service has at least one custom pause reason, 0 when it has none, -1 on
 * failure.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceIsContainCustomReason(const char *szService)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		vexo::svc::List reasons;
		if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_CUSTOM, reasons.addr()) != 0)
			return -1;
		return reasons.size() > 0 ? 1 : 0;
	});
}
