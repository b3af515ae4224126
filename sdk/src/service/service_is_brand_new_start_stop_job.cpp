/*
 * Passes the jobs and a fixed key name to jobs_in_global; the output list must already exist.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceIsBrandNewStartStopJob(const VLIBSZLIST *pJobs, VLIBSZLIST **ppOut)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != ppOut && nullptr != *ppOut, -1);
		return vexo::svc::jobs_in_global("brand-new-start-stop-job", pJobs, ppOut);
	});
}
