#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/str.h"

namespace {

using List = std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)>;

// The hour and weekday fields are kept to this many characters.
constexpr size_t kFieldMax = 19;

bool in_hours(int v)
{
	return v >= 0 && v <= 23;
}

// The weekday mask of a crontab weekday field: every day for "*", else the days of its list.
// -1 (logged) when the list cannot be had.
int week_mask(const std::string &days)
{
	if (days == "*")
		return VEXO_SCHEDULE_EVERY_DAY;
	VLIBSZLIST *rawDays = VLIBCSzListAlloc(512);
	if (!rawDays || VLIBCStrTok(days.c_str(), ",", &rawDays) < 0) {
		VLIBCSzListFree(rawDays);
		VLOG_ERR("alloc failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	List dayList(rawDays, VLIBCSzListFree);
	int wday = 0;
	for (int i = 0; i < dayList->nItem; i++) {
		const int d = std::atoi(dayList->pszItem[i]);
		if (d >= 0 && d <= 6)
			wday |= 1 << d;
		else if (d != 7) // 7 is Sunday again, given as 0 as well
			VLOG_ERR("wday field exceeded. : %d", d);
	}
	return wday;
}

// The first and last hour and the interval of a crontab hour field: one hour, or "a-b/n". false
// (logged) for a field out of shape or range.
bool hour_range(const std::string &hours, int &hour, int &lastHour, int &interval)
{
	hour = lastHour = interval = -1;
	if (hours.find('-') != std::string::npos && hours.find('/') != std::string::npos) {
		std::sscanf(hours.c_str(), "%d-%d/%d", &hour, &lastHour, &interval);
	} else if (hours.size() > 2) {
		VLOG_ERR("hour field format error. : %s", hours.c_str());
		return false;
	} else {
		hour = lastHour = std::atoi(hours.c_str());
		interval = 0;
	}
	if (!in_hours(hour) || !in_hours(lastHour) || !in_hours(interval)) {
		VLOG_ERR("hour field exceeded.");
		return false;
	}
	return true;
}

} // namespace

extern "C" int VEXOScheduleGet(const char *szCommand, PVEXOSCHEDULE pSchedule)
{
	return vexo::guard(-1, [&] {
		if (!pSchedule || !vexo::sdk::schedule::command_ok(szCommand)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		char line[1024];
		const int rc = VLIBCFileGetLine(VEXO_CRONTAB, szCommand, line, sizeof line, 0);
		if (rc < 0) {
			VLOG_ERR("fail to get schedule line from /etc/crontab. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (rc == 0) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		VLIBSZLIST *raw = VLIBCSzListAlloc(1024);
		if (!raw || VLIBCStrTok(line, "\t ", &raw) < 0) {
			VLIBCSzListFree(raw);
			VLOG_ERR("alloc failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		List pieces(raw, VLIBCSzListFree);
		if (pieces->nItem < 7) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		const int minute = std::atoi(pieces->pszItem[0]);
		const std::string hours = std::string(pieces->pszItem[1]).substr(0, kFieldMax);
		const std::string days = std::string(pieces->pszItem[4]).substr(0, kFieldMax);
		std::string command = pieces->pszItem[6];
		for (int i = 7; i < pieces->nItem; i++)
			command.append(" ").append(pieces->pszItem[i]);
		command.resize(std::min(command.size(), sizeof pSchedule->command - 1));
		if (days.empty() || hours.empty()) {
			VLOG_ERR("wday or hours field from /etc/crontab is empty ");
			return -1;
		}
		const int wday = week_mask(days);
		int hour, lastHour, interval;
		if (wday < 0 || !hour_range(hours, hour, lastHour, interval))
			return -1;

		pSchedule->wday = wday;
		pSchedule->hour = hour;
		pSchedule->interval = interval;
		pSchedule->lastHour = lastHour;
		pSchedule->minute = minute;
		pSchedule->runCount = interval == 0 ? 1 : (lastHour - hour) / interval + 1;
		std::memcpy(pSchedule->command, command.c_str(), command.size() + 1);
		return 1;
	});
}
