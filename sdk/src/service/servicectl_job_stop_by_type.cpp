#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobStopByType(const char *szJob, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		if (kind == VEXO_INIT_JOB_SYSV)
			return VLIBServicectlStop(szJob);
		if (kind != VEXO_INIT_JOB_UPSTART) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The override file keeps upstart from bringing the job back at boot.
		return VLIBServicectlJobStop(szJob) == 0 && VLIBServicectlJobDisable(szJob) == 0 ? 0 : -1;
	});
}
