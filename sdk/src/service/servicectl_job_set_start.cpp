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
		bool ok = each_job(plain, VLIBServicectlJobStartByType, "start", bStopOnError);
		if (!ok && bStopOnError)
			return -1;
		ok = each_job(brandNew, VLIBServicectlJobRestartByType, "restart", bStopOnError) && ok;
		return ok ? 0 : -1;
	});
}
