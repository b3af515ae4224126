#include <cstddef>

#include "date_internal.h"
#include "vexocore/diag.h"

// "h:mm" or "hh:mm": an hour of one or two digits, then the minute.
extern "C" int VEXOSchedTimeParse(const char *text, VEXO_SCHED_DATE *date)
{
	VCHECK_ARG(NULL != text, -1);
	VCHECK_ARG(NULL != date, -1);
	int v[2];
	std::size_t sep;
	if (!vexo::sched::split_numbers(text, ':', 3, 5, 1, v, &sep) || sep < 1 || sep > 2) {
		VERR(VLIBC_ERR_MALFORMED);
		VLOG_ERR("Bad time format: [%s]", text);
		return -1;
	}
	date->hour = v[0];
	date->minute = v[1];
	return 0;
}
