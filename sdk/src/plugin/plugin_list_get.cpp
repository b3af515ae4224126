/*
 * Gives the ready flag that VEXOPluginInit sets, or 0 for a null handle.
 */
#include "vexosdk/plugin.h"

extern "C" int VEXOPluginListGet(const VEXO_PLUGIN_HANDLE *pHandle)
{
	return pHandle ? pHandle->ready : 0;
}
