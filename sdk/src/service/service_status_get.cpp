/*
 * Derives the status from the run key first: disable and pause answer at once, without a look at
 * the jobs. For other run keys VLIBServiceStatusCheck decides between running and stopped.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceStatusGet(const char *szService, int *pStatus)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService && nullptr != pStatus, -1);
		int runKey = 0;
		if (VLIBServicecfgRunKeyGet(szService, &runKey) != 0)
			return -1;
		if (runKey == VEXO_SERVICE_RUNKEY_DISABLE) {
			*pStatus = VEXO_SERVICE_STATUS_DISABLED;
			return 0;
		}
		if (runKey == VEXO_SERVICE_RUNKEY_PAUSE) {
			*pStatus = VEXO_SERVICE_STATUS_PAUSED;
			return 0;
		}
		// Zero can also come from unready resources, not just from jobs.
		const int running = VLIBServiceStatusCheck(szService);
		if (running < 0)
			return -1;
		*pStatus = running ? VEXO_SERVICE_STATUS_RUNNING : VEXO_SERVICE_STATUS_STOPPED;
		return 0;
	});
}
