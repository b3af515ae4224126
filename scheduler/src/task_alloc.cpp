/*
 * Creates a task filled with its backend's defaults. The caller owns the block, which comes from
 * calloc.
 */
#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

extern "C" VEXO_SCHED_TASK *VEXOSchedTaskAlloc(void)
{
	return vexo::guard<VEXO_SCHED_TASK *>(nullptr, [&]() -> VEXO_SCHED_TASK * {
		auto *task = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
		if (task == nullptr) {
			VLOG_ERR("Allocate VEXO_SCHED_TASK failed. %m");
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		// Set before the defaults are requested, so that VEXOSchedTaskGetDefault receives a task
		// that already names its backend.
		task->backend = VEXO_SCHED_BACKEND_SCHEDULE;
		if (VEXOSchedTaskGetDefault(task) != 0) {
			VLOG_ERR("Init task to default failed. " VERR_FMT, VERR_ARGS);
			std::free(task);
			return nullptr;
		}
		return task;
	});
}
