/*
 * Reloads the listed jobs and passes the ones that need a restart on to the set restart. The
 * caller's list is used up on the way: reloaded jobs are removed from it.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobSetReload(VLIBSZLIST *pJobs, int bStopOnError)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::svc;
		VCHECK_ARG(nullptr != pJobs, -1);
		// Jobs whose reload does not take new settings are restarted instead.
		List hupReplace;
		global_jobs_in("hup-replace-by-restart-job", pJobs, hupReplace);
		bool ok = true;
		// Walking backwards keeps the indexes still to come valid after a removal.
		for (int i = pJobs->nItem - 1; i >= 0; --i) {
			const char *job = pJobs->pszItem[i];
			if (hupReplace.has(job))
				continue;
			if (VLIBServicectlJobReloadByType(job, VEXO_INIT_JOB_UPSTART) != 0) {
				VLOG_ERR("Failed to reload job [%s]" VERR_FMT, job, VERR_ARGS);
				ok = false;
				if (bStopOnError)
					return -1;
			}
			VLIBCSzListRemove(pJobs, i);
		}
		// The restart stands before ok, so an earlier reload failure does not skip it.
		return VLIBServicectlJobSetRestart(pJobs, 0) == 0 && ok ? 0 : -1;
	});
}
