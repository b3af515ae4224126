/*
 * Starts a job by kind; for upstart the override file goes only after a successful start, so the
 * job can also start at boot.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobStartByType(const char *szJob, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		return vexo::svc::by_type(szJob, kind, VLIBServicectlStart, VEXO_SRC_FILE, __LINE__, [&] {
			return VLIBServicectlJobStart(szJob) == 0 && VLIBServicectlJobEnable(szJob) == 0 ? 0 : -1;
		});
	});
}
