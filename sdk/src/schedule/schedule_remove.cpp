#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOScheduleRemove(const char *szCommand)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!szCommand) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VEXOCrontabLineUpdate(szCommand, nullptr, 1) != 0) {
			VLOG_FN_AS(LOG_ERR, func, "fail to remove schedule to /etc/crontab");
			return -1;
		}
		return 0;
	});
}
