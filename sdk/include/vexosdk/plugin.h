/*
 * Plug-ins: programs installed in a folder named after an event, under "/usr/libexec" and
 * "/usr/local/libexec", that react before ("--pre", waited for) and after ("--post", detached)
 * an SDK operation. A plug-in answers "--sdk-mod-ver" with the "major.minor" version of the
 * module interface it was written for; it is taken when the major version equals the module's
 * and the minor one is not above it. The operation's details reach it as environment variables
 * beside PATH, nothing else. Every function leaves the error state as it found it: failures
 * show in results and log lines.
 */
#ifndef VEXOSDK_PLUGIN_H
#define VEXOSDK_PLUGIN_H

#include <stdint.h>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SDK_PLUGIN_PRE 4  /* before the operation */
#define SDK_PLUGIN_POST 5 /* after it */

#define VEXO_PLUGIN_DIR "/usr/libexec"
#define VEXO_PLUGIN_LOCAL_DIR "/usr/local/libexec"
/* The PATH a plug-in runs with. */
#define VEXO_PLUGIN_PATH "/sbin:/bin:/usr/sbin:/usr/bin:/usr/vexo/sbin:/usr/vexo/bin:/usr/local/sbin:/usr/local/bin"

/* A plug-in set, allocated by the init functions and released with VEXOPluginExit. */
typedef struct _tag_VEXO_PLUGIN_HANDLE {
	int32_t ready;        /* 1 once the set has been collected */
	VLIBSZLIST *pPlugins; /* full paths of the accepted plug-ins, in byte order */
	VLIBSZHASH *pArgs;    /* argument names and values handed to them */
} VEXO_PLUGIN_HANDLE;

/* The plug-ins of szEvent for the module's version (share 2.0; user, service, net, group,
 * task_scheduler, cms_client, dirsvs, kyr, volume, certificate, quby 1.0). 0 or -1. */
int VEXOPluginSDKInit(const char *szModule, const char *szEvent, VEXO_PLUGIN_HANDLE **ppHandle);
/* The same for the version major.minor and the event folders under the base folders. */
int VEXOPluginInit(const char *szEvent, const VLIBSZLIST *pBaseDirs, int major, int minor,
		   VEXO_PLUGIN_HANDLE **ppHandle);
/* Adds the accepted plug-ins under the base folders to the handle's list and sorts it. 0 or -1. */
int VEXOPluginCollect(const char *szEvent, const VLIBSZLIST *pBaseDirs, int major, int minor,
		      VEXO_PLUGIN_HANDLE *pHandle);
/* The handle's ready flag; 0 for NULL. */
int VEXOPluginListGet(const VEXO_PLUGIN_HANDLE *pHandle);
/* Sets an argument (copied). 0, or -1 for a NULL or empty name, a NULL value or no table. */
int VEXOPluginSetArg(VEXO_PLUGIN_HANDLE *pHandle, const char *szName, const char *szValue);
int VEXOPluginSetArgInt(VEXO_PLUGIN_HANDLE *pHandle, const char *szName, int value);
/* Runs the plug-ins in list order: SDK_PLUGIN_PRE all at once, then waits for every one;
 * SDK_PLUGIN_POST detached. A plug-in's exit status does not count. 0 (also for a NULL handle or
 * one not ready) or -1. */
int VEXOPluginAction(int action, VEXO_PLUGIN_HANDLE *pHandle);
/* Releases the lists and the handle; NULL allowed. */
void VEXOPluginExit(VEXO_PLUGIN_HANDLE *pHandle);

#ifdef __cplusplus
}
#endif

#endif
