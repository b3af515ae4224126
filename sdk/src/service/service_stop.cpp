/*
 * Disables and stops a service along with its dependents. Without force, remaining enabled
 * dependents make it return -2 before anything is changed. Later failures reach stopped through
 * the ok flag.
 */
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
		// The mask is 0xF without the disabled bit, so a dependent that is merely paused or
		// stopped also blocks an unforced stop.
		ok = ok && vexo::svc::dependents(szService, ~VEXO_SERVICE_STATUS_DISABLED & 0xF, order);
		if (ok && !force && order.size() > 0) {
			VERR(VEXO_SERVICE_ERR_DEPENDENCY);
			return -2;
		}
		if (ok)
			vexo::svc::push(order, szService);
		ok = ok && vexo::svc::set_and_act(order, VEXO_SERVICE_RUNKEY_DISABLE, VEXO_SERVICE_ACTION_STOP);
		return vexo::svc::stopped(szService, ok, "stop", "stopped", VEXO_SRC_FILE, __LINE__);
	});
}
