/*
 * Prepares a plug-in handle for a named module by looking up its version and having VEXOPluginInit
 * search the two plug-in directories for the event.
 */
#include "plugin/plugin_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/plugin.h"

extern "C" int VEXOPluginSDKInit(const char *szModule, const char *szEvent, VEXO_PLUGIN_HANDLE **ppHandle)
{
	VEXO_PLUGIN_KEEP_ERR();
	return vexo::guard(-1, [&] {
		if (!ppHandle) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VLIBSZLIST *dirs = VLIBCSzListAlloc(512);
		if (!dirs || VLIBCSzListPush(&dirs, VEXO_PLUGIN_DIR) < 0 || VLIBCSzListPush(&dirs, VEXO_PLUGIN_LOCAL_DIR) < 0) {
			VLIBCSzListFree(dirs);
			return -1;
		}
		// rc stays -1 for a null or unknown module, so both outcomes reach the one release of dirs
		// below.
		int major, minor, rc = -1;
		if (!szModule || !vexo::sdk::plugin::module_version(szModule, major, minor))
			VERR(VLIBC_ERR_BAD_PARAM);
		else
			rc = VEXOPluginInit(szEvent, dirs, major, minor, ppHandle);
		VLIBCSzListFree(dirs);
		return rc;
	});
}
