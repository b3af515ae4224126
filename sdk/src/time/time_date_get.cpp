/*
 * Fills the caller's struct with the current local time and leaves it untouched on failure.
 */
#include <ctime>

#include "vexocore/diag.h"
#include "vexosdk/datetime.h"

extern "C" int VEXODateGet(VEXODATE *pDate)
{
	if (!pDate) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	const time_t now = ::time(nullptr);
	struct tm tm;
	if (now == static_cast<time_t>(-1) || !::localtime_r(&now, &tm)) {
		VERR(VLIBC_ERR_PROCESS);
		return -1;
	}
	// struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
	pDate->year = tm.tm_year + 1900;
	pDate->month = tm.tm_mon + 1;
	pDate->day = tm.tm_mday;
	pDate->hour = tm.tm_hour;
	pDate->minute = tm.tm_min;
	pDate->second = tm.tm_sec;
	return 0;
}
