/*
 * Formats a time as local date and time in a static buffer, overwritten by the next call and empty
 * if conversion fails.
 */
#include <ctime>

#include "vexosdk/log.h"

extern "C" const char *VEXOLogTimeStr(time_t t)
{
	static char buf[101];
	struct tm tm;
	buf[0] = '\0';
	if (::localtime_r(&t, &tm))
		std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
	return buf;
}
