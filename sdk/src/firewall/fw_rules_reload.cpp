#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/firewall.h"

extern "C" int VEXOFwRulesReload(const char *szDir, int *pFlag)
{
	VCHECK_PARAM(szDir != nullptr, -1);
	const char *flag = pFlag && *pFlag ? "1" : "0";
	const int ret = VLIBCExec(VEXO_FW_RELOAD_SCRIPT, "force-reload", flag, szDir, nullptr);
	if (ret != 0) {
		VLOG_ERR("Failed to do command '" VEXO_FW_RELOAD_SCRIPT " force-reload %s'. ret=%d", szDir, ret);
		return -1;
	}
	return 0;
}
