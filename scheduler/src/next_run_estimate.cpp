#include <algorithm>
#include <cstdint>

#include "date_internal.h"
#include "vexocore/diag.h"

namespace {

constexpr int kMaxSlots = 32;

// The first run of the day strictly later than hhmm (hour * 100 + minute), as hour * 100 +
// minute, or -1. A day's runs start at the run hour and follow every repeat hour, at the same
// minute, up to the last work hour (or the run hour when that is later).
int64_t next_slot_today(const VEXO_SCHED_TASK *task, int64_t hhmm)
{
	const uint64_t last = std::max(task->runHour, task->lastWorkHour);
	for (int i = 0; i < kMaxSlots; i++) {
		const uint64_t hour = task->runHour + static_cast<uint64_t>(i) * task->repeatHour;
		if (i > 0 && (task->repeatHour == 0 || hour > last))
			break;
		const auto slot = static_cast<int64_t>(hour * 100 + task->runMin);
		if (slot > hhmm)
			return slot;
	}
	return -1;
}

} // namespace

extern "C" int VEXOSchedNextRunEstimate(const VEXO_SCHED_TASK *task, time_t now, VEXO_SCHED_DATE *out)
{
	VCHECK_ARG(NULL != task, -1);
	VCHECK_ARG(NULL != out, -1);

	VEXO_SCHED_DATE today;
	if (VEXOSchedDateFromTime(now, &today) != 0) {
		VLOG_ERR("get date failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	VEXO_SCHED_DATE start = {};
	start.year = static_cast<int32_t>(task->startYear);
	start.month = static_cast<int32_t>(task->startMonth);
	start.day = static_cast<int32_t>(task->startDay);

	// Whether a run today is possible; daily and weekly tasks do not look at the start date.
	bool runsToday = false;
	switch (task->type) {
	case VEXO_SCHED_TYPE_ONCE:
	case VEXO_SCHED_TYPE_MONTHLY:
	case VEXO_SCHED_TYPE_YEARLY: {
		const int cmp = VEXOSchedDateCompare(&today, &start);
		if (cmp < 0) {
			// Not started yet: the first run is the start date (its weekday not worked out).
			*out = start;
			out->hour = static_cast<int32_t>(task->runHour);
			out->minute = static_cast<int32_t>(task->runMin);
			return 1;
		}
		runsToday = cmp == 0 ||
			(task->type == VEXO_SCHED_TYPE_MONTHLY && start.day == today.day) ||
			(task->type == VEXO_SCHED_TYPE_YEARLY && start.month == today.month && start.day == today.day);
		break;
	}
	case VEXO_SCHED_TYPE_DAILY:
		runsToday = true;
		break;
	case VEXO_SCHED_TYPE_WEEKLY:
		runsToday = vexo::sched::week_selects(task->szWeek, sizeof task->szWeek, today.weekday);
		break;
	default:
		// No schedule that this library knows: the task is not expected to run.
		return 0;
	}

	if (runsToday) {
		const int64_t slot = next_slot_today(task, today.hour * 100 + today.minute);
		if (slot >= 0) {
			*out = today;
			out->hour = static_cast<int32_t>(slot / 100);
			out->minute = static_cast<int32_t>(slot % 100);
			return 1;
		}
	}

	// A later day.
	VEXO_SCHED_DATE next = today;
	switch (task->type) {
	case VEXO_SCHED_TYPE_ONCE:
		return 0;
	case VEXO_SCHED_TYPE_DAILY:
		next.day += 1;
		break;
	case VEXO_SCHED_TYPE_WEEKLY: {
		int ahead = 8; // a week string that selects no day
		for (int i = 1; i <= 7; i++)
			if (vexo::sched::week_selects(task->szWeek, sizeof task->szWeek, (today.weekday + i) % 7)) {
				ahead = i;
				break;
			}
		next.day += ahead;
		break;
	}
	case VEXO_SCHED_TYPE_MONTHLY:
		next.day = start.day;
		if (today.day >= start.day)
			next.month += 1;
		break;
	default: // yearly
		next.month = start.month;
		next.day = start.day;
		if (start.month < today.month || (start.month == today.month && today.day >= start.day))
			next.year += 1;
		break;
	}
	if (VEXOSchedDateNormalize(&next) != 0) {
		VLOG_ERR("date normalization failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	*out = next;
	out->hour = static_cast<int32_t>(task->runHour);
	out->minute = static_cast<int32_t>(task->runMin);
	return 1;
}
