/*
 * Stops the listed jobs, then starts them through the set start. The stop skips the reference
 * count, so jobs shared with other services are restarted too.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobSetRestart(VLIBSZLIST *pJobs, int bStopOnError)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::svc;
		VCHECK_ARG(nullptr != pJobs, -1);
		List jobs;
		for (int i = 0; i < pJobs->nItem; ++i)
			if (VLIBCSzListPush(jobs.addr(), pJobs->pszItem[i]) < 0)
				return -1;
		const bool stopped = each_job(jobs, VLIBServicectlJobStopByType, "stop", bStopOnError);
		if (!stopped && bStopOnError)
			return -1;
		// Without bStopOnError the start runs even after a failed stop, which brings back the jobs
		// that did stop.
		const int started = VLIBServicectlJobSetStart(pJobs, 0);
		return stopped && started == 0 ? 0 : -1;
	});
}
