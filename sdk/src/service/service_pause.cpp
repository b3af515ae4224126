/*
 * Pauses a service together with its running or stopped dependents. A disabled or already paused
 * service returns 0 untouched. After the status read, the ok flag carries a failure past the
 * remaining steps to stopped, which forms the result.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using vexo::svc::List;

extern "C" int VLIBServicePause(const char *szService)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VLOG(LOG_INFO, "vexoservice: [%s] pausing ...", szService);
		int status = 0;
		// A failed read does not return here, so that stopped still gets to handle it.
		bool ok = VLIBServiceStatusGet(szService, &status) == 0;
		if (ok && (status == VEXO_SERVICE_STATUS_DISABLED || status == VEXO_SERVICE_STATUS_PAUSED)) {
			VLOG(LOG_INFO, "vexoservice: [%s] is already disable/pause.", szService);
			return 0;
		}
		// The dependents that run or would, then the service.
		List order;
		ok = ok && vexo::svc::dependents(szService, VEXO_SERVICE_STATUS_RUNNING | VEXO_SERVICE_STATUS_STOPPED, order);
		if (ok)
			vexo::svc::push(order, szService);
		ok = ok && vexo::svc::set_and_act(order, VEXO_SERVICE_RUNKEY_PAUSE, VEXO_SERVICE_ACTION_PAUSE);
		return vexo::svc::stopped(szService, ok, "pause", "paused", VEXO_SRC_FILE, __LINE__);
	});
}
