#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using vexo::svc::List;

extern "C" int VLIBServiceResume(const char *szService)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		int status = 0;
		if (VLIBServiceStatusGet(szService, &status) != 0)
			return -1;
		if (status == VEXO_SERVICE_STATUS_RUNNING || status == VEXO_SERVICE_STATUS_DISABLED)
			return 0;
		List order;
		if (vexo::svc::traverse(szService, true, order.addr()) != 0)
			return -1;
		vexo::svc::push(order, szService);
		// The service first, then its dependents, the nearest first; a start that pauses again
		// is done, a failed one leaves the entry enabled and the walk goes on.
		bool failed = false;
		for (int i = order.size() - 1; i >= 0; --i) {
			bool ok;
			if (vexo::svc::status_in(order[i], VEXO_SERVICE_STATUS_RUNNING | VEXO_SERVICE_STATUS_DISABLED, ok))
				continue;
			if (ok && VLIBServiceStart(order[i], 0) != -1)
				continue;
			if (ok && VLIBServicecfgRunKeySet(order[i], VEXO_SERVICE_RUNKEY_ENABLE) != 0)
				VLOG(LOG_ERR, "fail to set %s runkey to yes" VERR_FMT, order[i], VERR_ARGS);
			failed = true;
		}
		return failed ? -1 : 0;
	});
}
