#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobStartByType(const char *szJob, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		if (kind == VEXO_INIT_JOB_SYSV)
			return VLIBServicectlStart(szJob);
		if (kind != VEXO_INIT_JOB_UPSTART) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return VLIBServicectlJobStart(szJob) == 0 && VLIBServicectlJobEnable(szJob) == 0 ? 0 : -1;
	});
}
