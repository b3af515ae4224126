#include <string>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobStart(const char *szJob)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		for (int waits = 0;; ++waits) {
			int goal, state;
			if (VLIBServicectlStatus(szJob, &goal, &state) != 0)
				return -1;
			if (goal == VEXO_INIT_GOAL_STOP) {
				std::string line;
				const int status = vexo::svc::initctl("start", szJob, true, line);
				if (status == 0 || (status > 0 && line.rfind("initctl: Job is already running:", 0) == 0))
					return 0;
				return -1;
			}
			if (state == VEXO_INIT_STATE_RUNNING)
				return 0;
			if (waits == vexo::svc::kStatePolls)
				break;
			::sleep(1);
		}
		VLOG_ERR("waiting job [%s] state change to running timeout", szJob);
		return -1;
	});
}
