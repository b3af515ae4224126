/*
 * Holds the helpers that the date functions share: filling a date from a clock time, cutting digit
 * text at separators, and testing a day in a week string. They keep no state, and each reports bad
 * input by its result.
 */
#include "date_internal.h"

#include <climits>
#include <cstring>

#include "vexocore/diag.h"

namespace vexo::sched {

int local_date(time_t t, VEXO_SCHED_DATE *date)
{
	struct tm tm;
	if (::localtime_r(&t, &tm) == nullptr) {
		VERR(VLIBC_ERR_EXEC);
		VLOG_ERR("localtime failed. %m");
		return -1;
	}
	// struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024
	// and 1.
	date->year = tm.tm_year + 1900;
	date->month = tm.tm_mon + 1;
	date->day = tm.tm_mday;
	date->weekday = tm.tm_wday;
	date->hour = tm.tm_hour;
	date->minute = tm.tm_min;
	return 0;
}

// "2024/3/15" with two separators gives values 2024, 3, 15 and positions 4, 6. On false, both
// arrays may already be partly written.
bool split_numbers(const char *text, char sep, std::size_t minLen, std::size_t maxLen, int nSep,
	int *values, std::size_t *sepPos)
{
	const std::size_t len = std::strlen(text);
	if (len < minLen || len > maxLen)
		return false;
	int seen = 0;
	long long value = 0; // capped, so that no piece overflows
	bool digits = false; // the current piece has a digit
	for (std::size_t i = 0; i < len; i++) {
		if (text[i] == sep) {
			// Refuses an empty piece, as in "2024//1", and a surplus separator before it could be
			// stored past the nSep slots of sepPos.
			if (!digits || seen == nSep)
				return false;
			sepPos[seen] = i;
			values[seen++] = static_cast<int>(value > INT_MAX ? INT_MAX : value);
			value = 0;
			digits = false;
		} else if (text[i] >= '0' && text[i] <= '9') {
			if (value <= INT_MAX)
				value = value * 10 + (text[i] - '0');
			digits = true;
		} else {
			return false;
		}
	}
	if (!digits || seen != nSep)
		return false;
	values[seen] = static_cast<int>(value > INT_MAX ? INT_MAX : value);
	return true;
}

bool week_selects(const char *week, std::size_t size, int weekday)
{
	// The sign is tested before the cast, which would turn -1 into a huge index. Days past the end
	// of a short string are not selected.
	return weekday >= 0 && static_cast<std::size_t>(weekday) < ::strnlen(week, size) && week[weekday] != '0';
}

} // namespace vexo::sched
