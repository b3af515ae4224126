/*
 * Runs "net lookup ldap" for a domain and leaves the output in the private kdc_ip file, which
 * VEXOWinIGetKDCIP reads; returns 1 on success, else 0.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinISearchLDAP(const char *szDomain)
{
	return vexo::guard(0, [&] {
		if (!szDomain || !*szDomain) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		vexo::wins::Command cmd;
		cmd.argv = {vexo::wins::kNet, "lookup", "ldap", szDomain};
		cmd.outPath = vexo::wins::private_path("kdc_ip");
		if (vexo::wins::run(cmd) == 0) {
			VLOG(LOG_INFO, "net lookup ldap success.");
			return 1;
		}
		VLOG_ERR("lookup ldap fail,name=%s", szDomain);
		return 0;
	});
}
