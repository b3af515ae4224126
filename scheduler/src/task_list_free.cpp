#include <cstdlib>

#include "vexoscheduler/list.h"

extern "C" void VEXOSchedTaskListFree(VEXO_SCHED_TASK **ppList)
{
	if (ppList == nullptr)
		return;
	// Freed from the tail: a backend's list holds its tasks in reverse order of allocation, so
	// the allocator's top is given back once at the end instead of on every free of a record.
	VEXO_SCHED_TASK *reversed = nullptr;
	while (*ppList != nullptr) {
		VEXO_SCHED_TASK *task = *ppList;
		*ppList = task->link;
		task->link = reversed;
		reversed = task;
	}
	while (reversed != nullptr) {
		VEXO_SCHED_TASK *task = reversed;
		reversed = task->link;
		std::free(task);
	}
}
