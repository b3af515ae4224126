// A scheduled task's JSON (the scheduler library's form: an object of the field table's keys,
// every value a text) read into a task record without storing it.
#pragma once

#include "vexoscheduler/task.h"

namespace vexo::confbkp {

// Fills *task (zeroed first) from the JSON; false when the JSON is no task.
bool task_from_json(const char *json, VEXO_SCHED_TASK *task);

} // namespace vexo::confbkp
