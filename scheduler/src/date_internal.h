// Shared internals of the next-run computation and the date utilities.
#pragma once

#include <cstddef>
#include <ctime>

#include "vexoscheduler/date.h"

namespace vexo::sched {

// The local date and time of t into *date. 0, or -1 after logging (0x2A00).
int local_date(time_t t, VEXO_SCHED_DATE *date);

// Whether text is minLen to maxLen characters long, made only of digits and exactly nSep
// separators sep, with digits between and around them. The numbers go to values (nSep + 1 of
// them) and the separators' positions, counted from 0, to sepPos.
bool split_numbers(const char *text, char sep, std::size_t minLen, std::size_t maxLen, int nSep,
	int *values, std::size_t *sepPos);

// Whether the week string selects weekday (0 Sunday ... 6): a character other than '0' there.
bool week_selects(const char *week, std::size_t size, int weekday);

} // namespace vexo::sched
