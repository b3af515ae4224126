#include <algorithm>
#include <cstdint>

#include "date_internal.h"
#include "vexocore/diag.h"

namespace {

constexpr int kMaxSlots = 32;

// What a task's type and start date make of today.
enum class NextRunToday {
	Runs,       // a run today is possible: the slots of the day decide
	Skips,      // no run today
	NotStarted, // the start date is still ahead: the first run is on it
	Unknown,    // no schedule that this library knows: the task is not expected to run
};

// The task's start date, its other fields 0.
VEXO_SCHED_DATE next_run_start(const VEXO_SCHED_TASK &task)
{
	VEXO_SCHED_DATE start = {};
	start.year = static_cast<int32_t>(task.startYear);
	start.month = static_cast<int32_t>(task.startMonth);
	start.day = static_cast<int32_t>(task.startDay);
	return start;
}

// What today is for the task; daily and weekly tasks do not look at the start date.
NextRunToday next_run_today(const VEXO_SCHED_TASK &task, const VEXO_SCHED_DATE &today, const VEXO_SCHED_DATE &start)
{
	switch (task.type) {
	case VEXO_SCHED_TYPE_ONCE:
	case VEXO_SCHED_TYPE_MONTHLY:
	case VEXO_SCHED_TYPE_YEARLY: {
		const int cmp = VEXOSchedDateCompare(&today, &start);
		if (cmp < 0)
			return NextRunToday::NotStarted;
		const bool runs = cmp == 0 ||
			(task.type == VEXO_SCHED_TYPE_MONTHLY && start.day == today.day) ||
			(task.type == VEXO_SCHED_TYPE_YEARLY && start.month == today.month && start.day == today.day);
		return runs ? NextRunToday::Runs : NextRunToday::Skips;
	}
	case VEXO_SCHED_TYPE_DAILY:
		return NextRunToday::Runs;
	case VEXO_SCHED_TYPE_WEEKLY:
		if (vexo::sched::week_selects(task.szWeek, sizeof task.szWeek, today.weekday))
			return NextRunToday::Runs;
		return NextRunToday::Skips;
	default:
		return NextRunToday::Unknown;
	}
}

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

// The task's next run later today into *out, at the first of the day's slots after the time of
// today; false when none is left.
bool next_run_later_today(const VEXO_SCHED_TASK &task, const VEXO_SCHED_DATE &today, VEXO_SCHED_DATE *out)
{
	const int64_t slot = next_slot_today(&task, today.hour * 100 + today.minute);
	if (slot < 0)
		return false;
	*out = today;
	out->hour = static_cast<int32_t>(slot / 100);
	out->minute = static_cast<int32_t>(slot % 100);
	return true;
}

// The days from weekday to the next day the week string selects, 1 to 7; 8 when it selects none.
int days_to_next_weekday(const VEXO_SCHED_TASK &task, int weekday)
{
	for (int i = 1; i <= 7; i++)
		if (vexo::sched::week_selects(task.szWeek, sizeof task.szWeek, (weekday + i) % 7))
			return i;
	return 8;
}

// The day of the next run after today, not yet normalised, into *next (which holds today);
// false for a task that runs once.
bool next_run_later_day(const VEXO_SCHED_TASK &task, const VEXO_SCHED_DATE &today, const VEXO_SCHED_DATE &start,
			VEXO_SCHED_DATE *next)
{
	switch (task.type) {
	case VEXO_SCHED_TYPE_ONCE:
		return false;
	case VEXO_SCHED_TYPE_DAILY:
		next->day += 1;
		break;
	case VEXO_SCHED_TYPE_WEEKLY:
		next->day += days_to_next_weekday(task, today.weekday);
		break;
	case VEXO_SCHED_TYPE_MONTHLY:
		next->day = start.day;
		if (today.day >= start.day)
			next->month += 1;
		break;
	default: // yearly
		next->month = start.month;
		next->day = start.day;
		if (start.month < today.month || (start.month == today.month && today.day >= start.day))
			next->year += 1;
		break;
	}
	return true;
}

// *out is day at the task's run hour and minute.
void at_task_run_time(VEXO_SCHED_DATE *out, const VEXO_SCHED_DATE &day, const VEXO_SCHED_TASK &task)
{
	*out = day;
	out->hour = static_cast<int32_t>(task.runHour);
	out->minute = static_cast<int32_t>(task.runMin);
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
	const VEXO_SCHED_DATE start = next_run_start(*task);

	switch (next_run_today(*task, today, start)) {
	case NextRunToday::Unknown:
		return 0;
	case NextRunToday::NotStarted:
		// The first run is the start date (its weekday not worked out).
		at_task_run_time(out, start, *task);
		return 1;
	case NextRunToday::Runs:
		if (next_run_later_today(*task, today, out))
			return 1;
		break;
	case NextRunToday::Skips:
		break;
	}

	// A later day.
	VEXO_SCHED_DATE next = today;
	if (!next_run_later_day(*task, today, start, &next))
		return 0;
	if (VEXOSchedDateNormalize(&next) != 0) {
		VLOG_ERR("date normalization failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	at_task_run_time(out, next, *task);
	return 1;
}
