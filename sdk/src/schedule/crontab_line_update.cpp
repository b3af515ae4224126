#include <cstring>

#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"

extern "C" int VEXOCrontabLineUpdate(const char *szCommand, const char *szLine, int bHup)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!vexo::sdk::schedule::command_ok(szCommand))
			return -1;
		// The line is written as one line of the table, run as root: it may not carry more.
		if (szLine && std::strpbrk(szLine, "\r\n")) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (!vexo::sdk::schedule::line_update(VEXO_CRONTAB, "crontab", szCommand, szLine, func))
			return -1;
		if (!vexo::sdk::schedule::set_mode(func, __LINE__))
			return -1;
		if (bHup == 1 && !vexo::sdk::schedule::hup_crond())
			VLOG_ERR("Failed to hup cornd");
		return 0;
	});
}
