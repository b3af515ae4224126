/*
 * Writes a task's schedule as a JSON object of bare fields, without a "schedule" wrapper. It is
 * built aside and assigned to out at the end, so a task with a type out of range leaves out
 * unchanged.
 */
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/sched_json.hpp"

bool VEXOSchedTaskConvertToJson_Schedule(const VEXO_SCHED_TASK &task, Json::Value &out)
{
	return vexo::guard(false, [&] {
		if (vexo::os::enter("VEXOSchedTaskConvertToJson_Schedule", {std::to_string(task.id)}) ||
		    task.type < VEXO_SCHED_TYPE_ONCE || task.type > VEXO_SCHED_TYPE_YEARLY)
			return false;
		Json::Value v(Json::objectValue);
		v["type"] = task.type;
		// strnlen() keeps the read inside the array even without a terminator.
		v["week"] = std::string(task.szWeek, ::strnlen(task.szWeek, sizeof task.szWeek));
		v["date"] = std::to_string(task.startYear) + "/" + std::to_string(task.startMonth) + "/" +
			    std::to_string(task.startDay);
		v["hour"] = task.runHour;
		v["minute"] = task.runMin;
		v["repeat_hour"] = task.repeatHour;
		v["last_work_hour"] = task.lastWorkHour;
		out = v;
		return true;
	});
}
