/*
 * Restarts one service through act_alone once refused has let the name pass; no dependents are
 * walked here.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceRestart(const char *szService)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VLOG(LOG_INFO, "vexoservice: restart [%s] ...", szService);
		return vexo::svc::act_alone(szService, VEXO_SERVICE_ACTION_RESTART, "restart", VEXO_SRC_FILE, __LINE__);
	});
}
