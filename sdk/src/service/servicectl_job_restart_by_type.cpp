/*
 * Restarts a job by kind: a System V job through its script, an upstart job by stop, start and
 * enable in turn.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicectlJobRestartByType(const char *szJob, int kind)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		return vexo::svc::by_type(szJob, kind, VLIBServicectlRestart, VEXO_SRC_FILE, __LINE__, [&] {
			// The first failing step ends the chain, so the override file is removed only after a
			// successful start.
			const bool ok = VLIBServicectlJobStop(szJob) == 0 && VLIBServicectlJobStart(szJob) == 0 &&
					VLIBServicectlJobEnable(szJob) == 0;
			return ok ? 0 : -1;
		});
	});
}
