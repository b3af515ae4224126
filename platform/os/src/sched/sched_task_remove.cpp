#include <memory>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/sched_json.hpp"
#include "vexoscheduler/backend.h"

// The scheduler's own removal is not reachable from here: the task is switched off, so that it
// no longer runs, and the call is journalled.
int VEXOSchedTaskRemove(int id, int flags)
{
	return vexo::guard(-1, [&] {
		if (vexo::os::enter("VEXOSchedTaskRemove", {std::to_string(id), std::to_string(flags)}) || id < 0)
			return -1;
		auto task = std::make_unique<VEXO_SCHED_TASK>();
		if (VEXOSchedTaskGetById(id, task.get()) != 0)
			return 0; // nothing to remove
		task->link = nullptr;
		task->state = VEXO_SCHED_STATE_DISABLED;
		return VEXOSchedTaskEdit(task.get()) == 0 ? 0 : -1;
	});
}
