/*
 * Writes the estimated next run, counted from the current time, into the task's own text field.
 * The numbers are padded with zeros, as in 2014-07-04 10:00, and a task without a further run gets
 * N/A. A failed estimate returns -1 and leaves the previous text in place.
 */
#include <cstdio>
#include <ctime>

#include "vexocore/diag.h"
#include "vexoscheduler/date.h"

extern "C" int VEXOSchedTaskNextTriggerTimeUpdate(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	VEXO_SCHED_DATE next;
	const int rc = VEXOSchedNextRunEstimate(task, std::time(nullptr), &next);
	if (rc < 0) {
		VLOG_ERR("get trigger date failed. [%ld] " VERR_FMT, static_cast<long>(task->id), VERR_ARGS);
		return -1;
	}
	if (rc == 0)
		std::snprintf(task->szNextTriggerTime, sizeof task->szNextTriggerTime, "N/A");
	else
		std::snprintf(task->szNextTriggerTime, sizeof task->szNextTriggerTime, "%04u-%02u-%02u %02u:%02u",
			static_cast<unsigned>(next.year), static_cast<unsigned>(next.month), static_cast<unsigned>(next.day),
			static_cast<unsigned>(next.hour), static_cast<unsigned>(next.minute));
	return 0;
}
