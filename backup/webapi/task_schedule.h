// The scheduler side of a task description, shared by the backup and the LUN backup tasks.
#pragma once

#include <memory>

#include <json/value.h>

#include "vexoos/sched_json.hpp"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/date.h"
#include "vexoschedgetter.h"

struct SchedTaskFree {
	void operator()(VEXO_SCHED_TASK *task) const { VEXOSchedTaskFree(task); }
};
using SchedTaskPtr = std::unique_ptr<VEXO_SCHED_TASK, SchedTaskFree>;

// out["schedule"] = the schedule with "schedule_enable", and with withNextTime
// out["next_bkp_time"] = its next run ("" when disabled); enabled tells whether it is. False,
// logged with scheduleId and out untouched, when the schedule does not convert.
bool TaskScheduleToJson(const VEXO_SCHED_TASK &schedule, long scheduleId, bool withNextTime, Json::Value &out,
			bool &enabled);
