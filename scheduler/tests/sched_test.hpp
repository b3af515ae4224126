// Helpers shared by the scheduler library's tests.
#pragma once

#include <cstdlib>
#include <memory>

#include "vexoscheduler/task.h"

namespace vexo::test::sched {

struct FreeTask {
	void operator()(VEXO_SCHED_TASK *task) const { std::free(task); }
};
using TaskPtr = std::unique_ptr<VEXO_SCHED_TASK, FreeTask>;

// A zeroed record, as the library allocates one.
inline TaskPtr zeroed_task()
{
	return TaskPtr(static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))));
}

} // namespace vexo::test::sched
