/*
 * Releases one task record with std::free, so the record must come from the C allocator.
 */
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

extern "C" int VEXOSchedTaskFree(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	std::free(task);
	return 0;
}
