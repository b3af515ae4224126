#include <cstring>

#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/datetime.h"

extern "C" int VEXONTPConfLineUpdate(const char *szKey, const char *szLine)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		// An empty key would name every line; a line break would make more than one line.
		if (!szKey || !*szKey || (szLine && std::strpbrk(szLine, "\r\n"))) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return vexo::sdk::schedule::line_update(VEXO_NTP_CONF, "ntp.conf", szKey, szLine, func) ? 0 : -1;
	});
}
