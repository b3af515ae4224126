/*
 * Ends the plug-in handle and clears the pointer to it; the struct itself stays with the caller.
 */
#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

extern "C" int VEXOSchedTaskPluginFree(VEXO_SCHED_PLUGIN *pPlugin)
{
	VCHECK_PARAM(pPlugin != nullptr, -1);
	VEXOPluginExit(pPlugin->pHandle);
	pPlugin->pHandle = nullptr;
	return 0;
}
