/*
 * Asks the scheduler library for a task's next run time and returns it as text, empty on failure.
 */
#include <cstring>
#include <memory>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/sched_json.hpp"
#include "vexoscheduler/date.h"

std::string VEXOSchedTaskGetNextTriggerTime(const VEXO_SCHED_TASK &task)
{
	return vexo::guard(std::string(), [&] {
		if (vexo::os::enter("VEXOSchedTaskGetNextTriggerTime", {std::to_string(task.id)}))
			return std::string();
		// The update writes into the task it gets, so it works on a copy, detached from the
		// caller's list.
		auto copy = std::make_unique<VEXO_SCHED_TASK>(task);
		copy->link = nullptr;
		if (VEXOSchedTaskNextTriggerTimeUpdate(copy.get()) != 0)
			return std::string();
		return std::string(copy->szNextTriggerTime,
				   ::strnlen(copy->szNextTriggerTime, sizeof copy->szNextTriggerTime));
	});
}
