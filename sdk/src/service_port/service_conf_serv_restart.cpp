/*
 * Carries out the restarts named by a bit mask: first the firewall rules, then the router tool,
 * then the relay daemon. A failure in either of the first two returns -1 and skips what follows.
 * Masks outside 1 to 31 are refused, while bits within that range that are not tested here have no
 * effect.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/firewall.h"
#include "vexosdk/service.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOServiceConfServRestart(int restartMask)
{
	return vexo::guard(-1, [&] {
		if (restartMask < 1 || restartMask > 31) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if ((restartMask & VEXO_SERVICE_RESTART_FIREWALL) && VEXOFwRulesReload(VEXO_FW_RULE_DIR, nullptr) != 0)
			return -1;
		if (restartMask & VEXO_SERVICE_RESTART_ROUTER) {
			const char *const command = VEXO_ROUTER_TOOL " --hup";
			if (vexo::across([&] { return VLIBCProcSystem(command); }) != 0) {
				VERR(VLIBC_ERR_EXEC);
				VLOG_ERR("%s failed!" VERR_FMT, command, VERR_ARGS);
				return -1;
			}
		}
		// The relay daemon rereads the ports it forwards; its answer changes nothing here.
		if (restartMask & (VEXO_SERVICE_RESTART_FIREWALL | VEXO_SERVICE_RESTART_ROUTER))
			VLIBServiceReload("vexorelayd");
		return 0;
	});
}
