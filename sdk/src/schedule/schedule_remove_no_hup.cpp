/*
 * Drops a command's job line with hup 0, so cron is not signalled.
 */
#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOScheduleRemoveNoHup(const char *szCommand)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] { return vexo::sdk::schedule::remove_job(szCommand, 0, func); });
}
