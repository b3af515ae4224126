/*
 * Switches a service's upstart jobs between manual and automatic start through their override
 * files, without starting or stopping any. A failing job is logged and the rest are still handled,
 * with -1 as the result.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlServiceJobModeSet(const char *szService, int bManual)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		vexo::svc::List jobs;
		if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_UPSTART, jobs.addr()) != 0) {
			VLOG_ERR("Failed to get upstart info for service [%s]" VERR_FMT, szService, VERR_ARGS);
			return -1;
		}
		bool ok = true;
		for (int i = 0; i < jobs.size(); ++i) {
			// Only manual mode asks for the reference count, as a job still in use must keep its
			// automatic start.
			if (!bManual) {
				if (VLIBServicectlJobEnable(jobs[i]) != 0) {
					VLOG_ERR("Failed to remove override file for job [%s]" VERR_FMT, jobs[i], VERR_ARGS);
					ok = false;
				}
			} else if (VLIBServiceInitJobReferenceCount(jobs[i], VEXO_SERVICE_INFO_UPSTART) <= 0 &&
				   VLIBServicectlJobDisable(jobs[i]) != 0) {
				VLOG_ERR("Failed to set override file for job [%s]" VERR_FMT, jobs[i], VERR_ARGS);
				ok = false;
			}
		}
		return ok ? 0 : -1;
	});
}
