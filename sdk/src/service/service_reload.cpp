#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// Unlike the other actions a reload of "system" is not refused.
extern "C" int VLIBServiceReload(const char *szService)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VLOG(LOG_INFO, "vexoservice: reload [%s].", szService);
		return vexo::svc::act_alone(szService, VEXO_SERVICE_ACTION_RELOAD, "reload", VEXO_SRC_FILE, __LINE__);
	});
}
