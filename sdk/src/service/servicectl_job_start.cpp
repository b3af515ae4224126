/*
 * Starts an upstart job and waits for it to run; "start" is issued only while the goal is stop,
 * and an already running job is success.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobStart(const char *szJob)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		const int ret = vexo::svc::drive_job(szJob, VEXO_INIT_GOAL_STOP, "start", VEXO_INIT_STATE_RUNNING,
						     {"initctl: Job is already running:"});
		// A positive result means the polls ran out.
		if (ret > 0) {
			VLOG_ERR("waiting job [%s] state change to running timeout", szJob);
			return -1;
		}
		return ret;
	});
}
