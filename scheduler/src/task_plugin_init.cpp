/*
 * Prepares a plug-in call for one named event. At least one of the two tasks must be given; a
 * create, for example, has no old one. The struct keeps pointers and no copies, so both records
 * must outlive the last exec, and its result starts at 0.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

extern "C" int VEXOSchedTaskPluginInit(VEXO_SCHED_PLUGIN *pPlugin, const char *szEvent, const VEXO_SCHED_TASK *pOldTask,
				       const VEXO_SCHED_TASK *pNewTask)
{
	if (pPlugin == nullptr || szEvent == nullptr || (pOldTask == nullptr && pNewTask == nullptr)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Bad parameters");
		return -1;
	}
	return vexo::guard(-1, [&] {
		*pPlugin = VEXO_SCHED_PLUGIN{nullptr, 0, pOldTask, pNewTask};
		if (VEXOPluginSDKInit("task_scheduler", szEvent, &pPlugin->pHandle) != 0) {
			VLOG_ERR("Fail to do plugin init" VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
