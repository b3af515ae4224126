/*
 * Sorts a list of upstart jobs by reference count, then stops the unused ones and restarts the
 * brand-new ones still in use.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobSetStop(VLIBSZLIST *pJobs, int bStopOnError)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::svc;
		VCHECK_ARG(nullptr != pJobs, -1);
		List brandNew;
		global_jobs_in("brand-new-start-stop-job", pJobs, brandNew);
		// Jobs another enabled service still uses keep running; of those, the brand-new ones
		// are restarted afterwards.
		List unused;
		for (int i = 0; i < pJobs->nItem; ++i) {
			const char *job = pJobs->pszItem[i];
			if (VLIBServiceInitJobReferenceCount(job, VEXO_SERVICE_INFO_UPSTART) >= 1)
				continue;
			// A job about to be stopped must leave brandNew, or the restart pass would start it
			// again. With jobs a, b and c, b in use and b and c brand-new, a and c are stopped and
			// b is restarted.
			if (const int at = VLIBCSzListFind(brandNew.get(), job); at >= 0)
				VLIBCSzListRemove(brandNew.get(), at);
			if (VLIBCSzListPush(unused.addr(), job) < 0)
				return -1;
		}
		return each_job_then_restart(unused, VLIBServicectlJobStopByType, "stop", brandNew, bStopOnError);
	});
}
