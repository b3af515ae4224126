#include <cstddef>

#include "date_internal.h"
#include "vexocore/diag.h"

// "YYYY/M/D": four year digits, a month and a day of one or two digits each. The ranges of
// month and day are not checked here.
extern "C" int VEXOSchedDateParse(const char *text, VEXO_SCHED_DATE *date)
{
	VCHECK_ARG(NULL != text, -1);
	VCHECK_ARG(NULL != date, -1);
	int v[3];
	std::size_t sep[2];
	if (!vexo::sched::split_numbers(text, '/', 8, 10, 2, v, sep) || sep[0] != 4 || sep[1] - sep[0] < 2 ||
		sep[1] - sep[0] > 3) {
		VERR(VLIBC_ERR_MALFORMED);
		VLOG_ERR("Bad date format: [%s]", text);
		return -1;
	}
	date->year = v[0];
	date->month = v[1];
	date->day = v[2];
	return 0;
}
