/*
 * Opens the plugin handle that VEXOShareSetPluginRun later fills with arguments and runs.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/share.h"

extern "C" int VEXOShareSetPluginInit(VEXO_PLUGIN_HANDLE **ppHandle)
{
	return vexo::guard(-1, [&] {
		if (!ppHandle) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return VEXOPluginSDKInit("share", "share_set", ppHandle);
	});
}
