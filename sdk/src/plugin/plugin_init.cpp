/*
 * Builds a handle with an empty argument table and a plug-in list that VEXOPluginCollect fills.
 * The handle goes to the caller only when collection succeeds, to be released with VEXOPluginExit.
 * On failure it is freed here and *ppHandle is left as it was.
 */
#include <cstdlib>

#include "plugin/plugin_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/plugin.h"

extern "C" int VEXOPluginInit(const char *szEvent, const VLIBSZLIST *pBaseDirs, int major, int minor,
			      VEXO_PLUGIN_HANDLE **ppHandle)
{
	VEXO_PLUGIN_KEEP_ERR();
	return vexo::guard(-1, [&] {
		if (!ppHandle || !szEvent) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		auto *h = static_cast<VEXO_PLUGIN_HANDLE *>(std::calloc(1, sizeof(VEXO_PLUGIN_HANDLE)));
		bool ok = h;
		if (ok) {
			h->pPlugins = VLIBCSzListAlloc(1024);
			h->pArgs = VLIBCSzHashAlloc(1024);
			ok = h->pPlugins && h->pArgs;
		}
		if (!ok)
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
		if (ok && VEXOPluginCollect(szEvent, pBaseDirs, major, minor, h) == 0) {
			// Set last: VEXOPluginAction does nothing for a handle that is not ready.
			h->ready = 1;
			*ppHandle = h;
			return 0;
		}
		VLOG_ERR("Plugin init Failed (envent %s) " VERR_FMT, szEvent, VERR_ARGS);
		VEXOPluginExit(h);
		return -1;
	});
}
