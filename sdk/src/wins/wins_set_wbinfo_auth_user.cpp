#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

// The password goes to net in its environment (PASSWD), never on its command line.
extern "C" int VEXOWinSetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword)
{
	return vexo::guard(-1, [&] {
		if (!szDomain || !szUser || !szPassword) {
			VLOG_ERR("set auth user parameter fail");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::wins::Command cmd;
		cmd.argv = {vexo::wins::kNet, "setauthuser", "-U", szUser};
		cmd.env = {std::string("PASSWD=") + szPassword};
		if (vexo::wins::run(cmd) != 0) {
			VLOG_ERR("set auth user failed");
			return -1;
		}
		return 0;
	});
}
