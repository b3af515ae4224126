/*
 * Answers 1 for a running job and 0 otherwise, errors included: upstart jobs by their goal and
 * state, System V jobs by the result of their script's "status".
 */
#include <string>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBServicectlIsJobRunning(const char *szJob, int kind)
{
	return vexo::guard(0, [&] {
		VCHECK_ARG(nullptr != szJob, 0);
		if (kind == VEXO_INIT_JOB_UPSTART) {
			int goal, state;
			// The query comes first because it fills goal and state. A job in the running state
			// whose goal is already stop counts as not running.
			return VLIBServicectlStatus(szJob, &goal, &state) == 0 && goal == VEXO_INIT_GOAL_START &&
					       state == VEXO_INIT_STATE_RUNNING
				       ? 1
				       : 0;
		}
		if (kind == VEXO_INIT_JOB_SYSV)
		{
			const std::string path = vexo::svc::sysv_path(szJob);
			return vexo::across([&] { return VLIBCExec(path.c_str(), "status", nullptr, nullptr, nullptr); }) == 0 ? 1 : 0;
		}
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	});
}
