#include <cstdlib>

#include "vexoscheduler/list.h"

extern "C" void VEXOSchedTaskListFree(VEXO_SCHED_TASK **ppList)
{
	if (ppList == nullptr)
		return;
	while (*ppList != nullptr) {
		VEXO_SCHED_TASK *task = *ppList;
		*ppList = task->link;
		std::free(task);
	}
}
