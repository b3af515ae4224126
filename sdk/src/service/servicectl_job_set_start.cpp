#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobSetStart(VLIBSZLIST *pJobs, int bStopOnError)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::svc;
		VCHECK_ARG(nullptr != pJobs, -1);
		// Brand-new jobs are restarted rather than started: a start would keep a stale instance.
		List brandNew;
		global_jobs_in("brand-new-start-stop-job", pJobs, brandNew);
		List plain;
		for (int i = 0; i < pJobs->nItem; ++i)
			if (!brandNew.has(pJobs->pszItem[i]) && VLIBCSzListPush(plain.addr(), pJobs->pszItem[i]) < 0)
				return -1;
		return each_job_then_restart(plain, VLIBServicectlJobStartByType, "start", brandNew, bStopOnError);
	});
}
