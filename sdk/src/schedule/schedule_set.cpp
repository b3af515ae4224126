/*
 * Writes a job through VEXOScheduleSetNoHup, then signals the cron daemon; a failed signal is only
 * logged, since the crontab is already written by then.
 */
#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOScheduleSet(const VEXOSCHEDULE *pSchedule, int bAppend)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!vexo::sdk::schedule::check(pSchedule, func, __LINE__))
			return -1;
		if (VEXOScheduleSetNoHup(pSchedule, bAppend) != 0)
			return -1;
		if (!vexo::sdk::schedule::hup_crond())
			VLOG_ERR("Failed to hup crond");
		return 0;
	});
}
