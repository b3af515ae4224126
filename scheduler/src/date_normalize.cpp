#include <ctime>

#include "date_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOSchedDateNormalize(VEXO_SCHED_DATE *date)
{
	VCHECK_ARG(NULL != date, -1);
	struct tm tm = {};
	tm.tm_year = date->year - 1900;
	tm.tm_mon = date->month - 1;
	tm.tm_mday = date->day;
	tm.tm_hour = date->hour;
	tm.tm_min = date->minute;
	tm.tm_sec = 0;
	// mktime decides whether daylight saving time is in force on the day: a flag forced to 0
	// would read a summer time as standard time, an hour late, and move a late evening into
	// the next day.
	tm.tm_isdst = -1;
	const time_t t = std::mktime(&tm);
	// With seconds 0, -1 is no real answer: the date is beyond what time_t holds.
	if (t == static_cast<time_t>(-1)) {
		VERR(VLIBC_ERR_EXEC);
		VLOG_ERR("mktime failed. %m");
		return -1;
	}
	return vexo::sched::local_date(t, date);
}
