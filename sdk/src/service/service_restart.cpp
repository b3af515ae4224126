#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceRestart(const char *szService)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VLOG(LOG_INFO, "vexoservice: restart [%s] ...", szService);
		bool ok;
		if (vexo::svc::status_in(szService, VEXO_SERVICE_STATUS_DISABLED | VEXO_SERVICE_STATUS_PAUSED, ok)) {
			VLOG(LOG_INFO, "vexoservice: [%s] is not enabled, skip restart action ...", szService);
			return 0;
		}
		if (!ok || VLIBServiceInitJobAction(szService, VEXO_SERVICE_ACTION_RESTART) != 0) {
			VLOG(LOG_ERR, "vexoservice: failed to restart [%s]. " VERR_FMT, szService, VERR_ARGS);
			return -1;
		}
		vexo::svc::emit_action(szService, "restart");
		VLOG(LOG_INFO, "vexoservice: finish restart [%s].", szService);
		return 0;
	});
}
