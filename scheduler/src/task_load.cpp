/*
 * Fills a record with default values when the id is that of a new task, and with the stored task
 * otherwise. Ids below VEXO_SCHED_TASK_ID_NEW are refused before either path, and every failure
 * comes back as -1.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

extern "C" int VEXOSchedTaskLoad(int id, VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	VCHECK_ARG(VEXO_SCHED_TASK_ID_NEW <= id, -1);
	return vexo::guard(-1, [&] {
		if (id == VEXO_SCHED_TASK_ID_NEW) {
			if (VEXOSchedTaskGetDefault(task) != 0) {
				VLOG_ERR("get default task failed. " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		}
		if (VEXOSchedTaskGetById(id, task) != 0) {
			VLOG_ERR("get task failed. [%ld] " VERR_FMT, static_cast<long>(id), VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
