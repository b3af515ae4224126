#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using vexo::svc::List;

extern "C" int VLIBServiceStop(const char *szService, int force)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VLOG(LOG_INFO, "vexoservice: [%s] stopping ...", szService);
		int status = 0;
		bool ok = VLIBServiceStatusGet(szService, &status) == 0;
		if (ok && status == VEXO_SERVICE_STATUS_DISABLED) {
			VLOG(LOG_INFO, "vexoservice: [%s] is already stopped.", szService);
			return 0;
		}
		// The enabled dependents go first, the deepest first.
		List order;
		ok = ok && vexo::svc::traverse(szService, true, order.addr()) == 0 &&
		     VLIBServiceStatusSelect(order.get(), ~VEXO_SERVICE_STATUS_DISABLED & 0xF, nullptr) == 0;
		if (ok && !force && order.size() > 0) {
			VERR(VEXO_SERVICE_ERR_DEPENDENCY);
			return -2;
		}
		if (ok)
			vexo::svc::push(order, szService);
		for (int i = 0; ok && i < order.size(); ++i)
			ok = VLIBServicecfgRunKeySet(order[i], VEXO_SERVICE_RUNKEY_DISABLE) == 0 &&
			     VLIBServiceInitJobAction(order[i], VEXO_SERVICE_ACTION_STOP) == 0;
		if (!ok) {
			VLOG(LOG_ERR, "vexoservice: [%s] stop failed " VERR_FMT, szService, VERR_ARGS);
			vexo::svc::log_event(szService, VEXO_SERVICE_EVENT_STOP_FAIL);
			return -1;
		}
		vexo::svc::emit_action(szService, "stop");
		VLOG(LOG_INFO, "vexoservice: [%s] stopped.", szService);
		vexo::svc::log_event(szService, VEXO_SERVICE_EVENT_STOP_OK);
		return 0;
	});
}
