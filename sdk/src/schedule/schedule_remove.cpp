/*
 * Drops a command's job line from the crontab and has cron signalled.
 */
#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOScheduleRemove(const char *szCommand)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] { return vexo::sdk::schedule::remove_job(szCommand, 1, func); });
}
