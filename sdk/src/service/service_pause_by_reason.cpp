/*
 * Records a reason in the service's custom list, then pauses the service. The reason is saved
 * first, so it stays stored even if the pause fails.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicePauseByReason(const char *szService, const char *szReason)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VCHECK_ARG(nullptr != szReason, -1);
		VLOG(LOG_INFO, "vexoservice: pause [%s] by reason [%s] ...", szService, szReason);
		vexo::svc::List reasons;
		if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_CUSTOM, reasons.addr()) != 0)
			return -1;
		// A reason already listed is not stored twice, but the pause still runs.
		if (!reasons.has(szReason)) {
			vexo::svc::push(reasons, szReason);
			if (VLIBServicecfgConfigInfoSet(szService, VEXO_SERVICE_INFO_CUSTOM, reasons.get()) != 0)
				return -1;
		}
		return VLIBServicePause(szService);
	});
}
