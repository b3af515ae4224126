/*
 * Stores a number as decimal text through VEXOPluginSetArg, which checks the handle and the name.
 */
#include <cstdio>

#include "plugin/plugin_internal.h"
#include "vexocore/diag.h"
#include "vexosdk/plugin.h"

extern "C" int VEXOPluginSetArgInt(VEXO_PLUGIN_HANDLE *pHandle, const char *szName, int value)
{
	VEXO_PLUGIN_KEEP_ERR();
	// A 32-bit int takes at most 12 bytes: -2147483648 and its NUL.
	char text[16];
	std::snprintf(text, sizeof text, "%d", value);
	return VEXOPluginSetArg(pHandle, szName, text);
}
