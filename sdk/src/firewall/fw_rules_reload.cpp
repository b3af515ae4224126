/*
 * Runs the reload script with the flag and the directory, and turns any non-zero result into -1.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/firewall.h"

extern "C" int VEXOFwRulesReload(const char *szDir, int *pFlag)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szDir != nullptr, -1);
		// A null pFlag counts as 0, and any non-zero value is passed as "1".
		const char *flag = pFlag && *pFlag ? "1" : "0";
		const int ret = vexo::across(
			[&] { return VLIBCExec(VEXO_FW_RELOAD_SCRIPT, "force-reload", flag, szDir, nullptr); });
		if (ret != 0) {
			VLOG_ERR("Failed to do command '" VEXO_FW_RELOAD_SCRIPT " force-reload %s'. ret=%d", szDir, ret);
			return -1;
		}
		return 0;
	});
}
