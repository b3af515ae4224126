// The scheduler's tasks as the web pages show them. A schedule's JSON form:
//   {"type": 0 once, 1 daily, 2 weekly, 3 monthly, 4 yearly,
//    "week": seven characters from Sunday, not "0" selecting the day,
//    "date": "YYYY/M/D" (the start date), "hour", "minute", "repeat_hour", "last_work_hour"}
#pragma once

#include <string>

#include <json/value.h>

#include "vexoscheduler/task.h"

// The task's schedule into out (replaced); false for a task of no known type.
bool VEXOSchedTaskConvertToJson_Schedule(const VEXO_SCHED_TASK &task, Json::Value &out);
// The schedule of json["schedule"] (the form above) into task; false, task untouched, when it
// is not one.
bool VEXOSchedTaskConvertFromJson_Schedule(const Json::Value &json, VEXO_SCHED_TASK &task);
// "YYYY-MM-DD hh:mm" of the next run from now, "N/A" when there is none, "" on failure.
std::string VEXOSchedTaskGetNextTriggerTime(const VEXO_SCHED_TASK &task);
