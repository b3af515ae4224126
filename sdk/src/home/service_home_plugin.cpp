/*
 * Sets the action, account kind and result as plug-in arguments, then runs the PRE or POST stage.
 * The arguments must come first, and one that cannot be set ends the call, so no plug-in runs with
 * an incomplete set.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/home.h"

extern "C" int VEXOServiceHomePlugin(int action, VEXO_PLUGIN_HANDLE *pHandle, int enable, int authType, int result)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM((action == SDK_PLUGIN_PRE || action == SDK_PLUGIN_POST) && pHandle, -1);
		const char *type = authType == VEXO_AUTH_LOCAL    ? "local"
				   : authType == VEXO_AUTH_DOMAIN ? "domain"
				   : authType == VEXO_AUTH_LDAP	  ? "ldap"
								  : nullptr;
		if (!type)
			return -1;
		if (VEXOPluginSetArg(pHandle, "VEXO_HOME_ACTION", enable == 1 ? "enable" : "disable") != 0 ||
		    VEXOPluginSetArg(pHandle, "VEXO_AUTH_TYPE", type) != 0 ||
		    VEXOPluginSetArgInt(pHandle, "RESULT", result) != 0)
			return -1;
		return VEXOPluginAction(action, pHandle) == 0 ? 0 : -1;
	});
}
