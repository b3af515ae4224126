#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// Unlike the other actions a reload of "system" is not refused.
extern "C" int VLIBServiceReload(const char *szService)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VLOG(LOG_INFO, "vexoservice: reload [%s].", szService);
		bool ok;
		if (vexo::svc::status_in(szService, VEXO_SERVICE_STATUS_DISABLED | VEXO_SERVICE_STATUS_PAUSED, ok)) {
			VLOG(LOG_INFO, "vexoservice: [%s] is not enabled, skip reload action", szService);
			return 0;
		}
		if (!ok || VLIBServiceInitJobAction(szService, VEXO_SERVICE_ACTION_RELOAD) != 0) {
			VLOG(LOG_ERR, "vexoservice: failed to reload [%s]. " VERR_FMT, szService, VERR_ARGS);
			return -1;
		}
		vexo::svc::emit_action(szService, "reload");
		VLOG(LOG_INFO, "vexoservice: finish reload [%s].", szService);
		return 0;
	});
}
