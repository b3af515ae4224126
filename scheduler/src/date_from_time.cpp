#include <ctime>

#include "date_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOSchedDateFromTime(time_t t, VEXO_SCHED_DATE *date)
{
	VCHECK_ARG(NULL != date, -1);
	struct tm tm;
	if (::localtime_r(&t, &tm) == nullptr) {
		VERR(VLIBC_ERR_EXEC);
		VLOG_ERR("localtime failed. %m");
		return -1;
	}
	vexo::sched::date_from_tm(tm, date);
	return 0;
}
