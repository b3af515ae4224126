#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobStopByType(const char *szJob, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		return vexo::svc::by_type(szJob, kind, VLIBServicectlStop, VEXO_SRC_FILE, __LINE__, [&] {
			// The override file keeps upstart from bringing the job back at boot.
			return VLIBServicectlJobStop(szJob) == 0 && VLIBServicectlJobDisable(szJob) == 0 ? 0 : -1;
		});
	});
}
