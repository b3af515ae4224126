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
		bool ok = VLIBServiceStatusGet(szService, &status) == 0;
		if (ok && (status == VEXO_SERVICE_STATUS_DISABLED || status == VEXO_SERVICE_STATUS_PAUSED)) {
			VLOG(LOG_INFO, "vexoservice: [%s] is already disable/pause.", szService);
			return 0;
		}
		// The dependents that run or would, then the service.
		List order;
		ok = ok && vexo::svc::traverse(szService, true, order.addr()) == 0 &&
		     VLIBServiceStatusSelect(order.get(), VEXO_SERVICE_STATUS_RUNNING | VEXO_SERVICE_STATUS_STOPPED, nullptr) == 0;
		if (ok)
			vexo::svc::push(order, szService);
		for (int i = 0; ok && i < order.size(); ++i)
			ok = VLIBServicecfgRunKeySet(order[i], VEXO_SERVICE_RUNKEY_PAUSE) == 0 &&
			     VLIBServiceInitJobAction(order[i], VEXO_SERVICE_ACTION_PAUSE) == 0;
		if (!ok) {
			VLOG(LOG_ERR, "vexoservice: [%s] pause failed " VERR_FMT, szService, VERR_ARGS);
			vexo::svc::log_event(szService, VEXO_SERVICE_EVENT_STOP_FAIL);
			return -1;
		}
		vexo::svc::emit_action(szService, "pause");
		VLOG(LOG_INFO, "vexoservice: [%s] paused.", szService);
		vexo::svc::log_event(szService, VEXO_SERVICE_EVENT_STOP_OK);
		return 0;
	});
}
