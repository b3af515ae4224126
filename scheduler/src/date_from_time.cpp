/*
 * Turns a time_t into local calendar fields through local_date, refusing a null date.
 */
#include <ctime>

#include "date_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOSchedDateFromTime(time_t t, VEXO_SCHED_DATE *date)
{
	VCHECK_ARG(NULL != date, -1);
	return vexo::sched::local_date(t, date);
}
