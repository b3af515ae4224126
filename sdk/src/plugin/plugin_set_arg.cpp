/*
 * Stores one named value in the handle's argument table, from which VEXOPluginAction sets the
 * plug-in's environment variables.
 */
#include "plugin/plugin_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/plugin.h"

extern "C" int VEXOPluginSetArg(VEXO_PLUGIN_HANDLE *pHandle, const char *szName, const char *szValue)
{
	VEXO_PLUGIN_KEEP_ERR();
	return vexo::guard(-1, [&] {
		// An empty value is accepted, an empty name is not: setenv would fail on it in the child.
		if (!pHandle || !pHandle->pArgs || !szName || !*szName || !szValue) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return VLIBCSzHashSetValue(&pHandle->pArgs, szName, szValue) < 0 ? -1 : 0;
	});
}
