/*
 * Maps an action number to a hook key and reads that string from the configuration. The table
 * follows the action order, so pause shares stop_hook with stop.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgActionHookGet(const char *szService, int action, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		static const char *const kHooks[] = {"start_hook", "stop_hook", "restart_hook", "reload_hook", "stop_hook"};
		VCHECK_ARG(nullptr != szService, -1);
		if (action < VEXO_SERVICE_ACTION_START || action > VEXO_SERVICE_ACTION_PAUSE) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return VLIBServicecfgStringValueGet(szService, kHooks[action], szBuf, cbBuf);
	});
}
