/*
 * Stores a task by creating it when its id marks it as new and by editing the stored one
 * otherwise. Any nonzero result of either becomes -1.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

extern "C" int VEXOSchedTaskSave(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::guard(-1, [&] {
		if (task->id == VEXO_SCHED_TASK_ID_NEW) {
			if (VEXOSchedTaskCreate(task) != 0) {
				VLOG_ERR("Add task failed. " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		}
		if (VEXOSchedTaskEdit(task) != 0) {
			VLOG_ERR("Set task failed. [%ld] " VERR_FMT, static_cast<long>(task->id), VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
