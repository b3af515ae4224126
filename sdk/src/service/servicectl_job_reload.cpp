/*
 * Asks upstart to reload a job once it is running, polling about once a second, up to kReloadPolls
 * times, while it is still starting.
 */
#include <string>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobReload(const char *szJob)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		int goal, state;
		if (VLIBServicectlStatus(szJob, &goal, &state) != 0)
			return -1;
		// A stop goal ends the wait at once, as such a job is not heading for running; the check
		// after the loop tells the two endings apart.
		for (int waits = 0; goal != VEXO_INIT_GOAL_STOP && state != VEXO_INIT_STATE_RUNNING; ++waits) {
			if (waits == vexo::svc::kReloadPolls) {
				VLOG_ERR("skip reload job %s due to incorrect state %d", szJob, state);
				VERR(VEXO_INIT_ERR_RELOAD_STATE);
				return -1;
			}
			::sleep(1);
			if (VLIBServicectlStatus(szJob, &goal, &state) != 0)
				return -1;
		}
		if (goal == VEXO_INIT_GOAL_STOP) {
			VERR(VEXO_INIT_ERR_RELOAD_STATE);
			return -1;
		}
		std::string line;
		const int status = vexo::svc::initctl("reload", szJob, true, line);
		// A job that ended after the last query has nothing to reload, so this refusal counts as
		// success.
		return vexo::svc::initctl_done(status, line, {"initctl: Job is not running"}) ? 0 : -1;
	});
}
