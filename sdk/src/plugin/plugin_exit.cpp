/*
 * Frees the handle together with its plug-in list and argument table; null is ignored.
 */
#include <cstdlib>

#include "vexosdk/plugin.h"

extern "C" void VEXOPluginExit(VEXO_PLUGIN_HANDLE *pHandle)
{
	if (!pHandle)
		return;
	VLIBCSzListFree(pHandle->pPlugins);
	VLIBCSzHashFree(pHandle->pArgs);
	std::free(pHandle);
}
