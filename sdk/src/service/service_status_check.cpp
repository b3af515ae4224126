#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceStatusCheck(const char *szService)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		char hook[256] = "";
		const int hooked = VLIBServicecfgStatusHookGet(szService, hook, sizeof hook);
		if (hooked < 0)
			return -1;
		vexo::svc::List jobs;
		if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_UPSTART, jobs.addr()) != 0)
			return -1;
		// A hook answers for the service; its jobs must then be in automatic mode. Without one
		// every job must run.
		if (hooked == 1 && !vexo::svc::run_hook(hook, "status"))
			return 0;
		for (int i = 0; i < jobs.size(); ++i)
			if (hooked == 1 ? VLIBServicectlIsJobEnabled(jobs[i]) != 1
					: VLIBServicectlIsJobRunning(jobs[i], VEXO_INIT_JOB_UPSTART) != 1)
				return 0;
		vexo::svc::List set;
		vexo::svc::push(set, szService);
		return vexo::svc::resources_ready(set.get(), VEXO_SERVICE_INFO_VOLUME | VEXO_SERVICE_INFO_SHARE, nullptr);
	});
}
