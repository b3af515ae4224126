/*
 * Reads the "schedule" member of a JSON object into a task. Types, ranges and the date are all
 * checked before the first field is assigned, so a false result leaves the task as it was.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/sched_json.hpp"

namespace {

bool read_uint(const Json::Value &v, const char *name, unsigned max, uint32_t &out)
{
	// A missing name reads as a JSON null, which isInt() refuses, so each of these fields is
	// required.
	const Json::Value &m = v[name];
	if (!m.isInt() || m.asInt() < 0 || static_cast<unsigned>(m.asInt()) > max)
		return false;
	out = static_cast<uint32_t>(m.asInt());
	return true;
}

} // namespace

bool VEXOSchedTaskConvertFromJson_Schedule(const Json::Value &json, VEXO_SCHED_TASK &task)
{
	return vexo::guard(false, [&] {
		if (vexo::os::enter("VEXOSchedTaskConvertFromJson_Schedule", {}) || !json.isObject())
			return false;
		const Json::Value &s = json["schedule"];
		if (!s.isObject() || !s["type"].isInt() || s["type"].asInt() < VEXO_SCHED_TYPE_ONCE ||
		    s["type"].asInt() > VEXO_SCHED_TYPE_YEARLY || !s["week"].isString() || !s["date"].isString())
			return false;
		const std::string week = s["week"].asString();
		unsigned year = 0, month = 0, day = 0;
		char rest = 0;
		// The trailing %c catches leftovers: "2024/5/7" converts three items and passes,
		// "2024/5/7x" converts four and fails.
		if (week.size() != 7 ||
		    std::sscanf(s["date"].asString().c_str(), "%4u/%2u/%2u%c", &year, &month, &day, &rest) != 3 ||
		    month < 1 || month > 12 || day < 1 || day > 31)
			return false;
		uint32_t hour = 0, minute = 0, repeat = 0, last = 0;
		if (!read_uint(s, "hour", 23, hour) || !read_uint(s, "minute", 59, minute) ||
		    !read_uint(s, "repeat_hour", 23, repeat) || !read_uint(s, "last_work_hour", 23, last))
			return false;
		task.type = s["type"].asInt();
		// Copies eight bytes, the seven checked characters and the terminator.
		std::memcpy(task.szWeek, week.c_str(), week.size() + 1);
		task.startYear = year;
		task.startMonth = month;
		task.startDay = day;
		task.runHour = hour;
		task.runMin = minute;
		task.repeatHour = repeat;
		task.lastWorkHour = last;
		return true;
	});
}
