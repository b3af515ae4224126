/*
 * System services: their JSON configuration in three layers (the package default, the
 * administrator's override and the volatile runtime layer), and the init jobs that carry them
 * out (upstart jobs driven through "/sbin/initctl", SysV scripts under "/usr/vexo/etc/rc.sysv").
 *
 * Objects are json-c objects: a returned object is the caller's reference (json_object_put).
 * Lists are VLIBSZLIST string lists passed by the address of the caller's pointer.
 */
#ifndef VEXOSDK_SERVICE_H
#define VEXOSDK_SERVICE_H

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;
struct printbuf;

/* Configuration file kinds. */
#define VEXO_SERVICE_CFG_DEFAULT  0 /* "/usr/vexo/etc/vexoservice.d/%s.cfg" */
#define VEXO_SERVICE_CFG_OVERRIDE 1 /* "/usr/vexo/etc/vexoservice.override/%s.cfg" */
#define VEXO_SERVICE_CFG_RUNTIME  2 /* "/run/vexoservice/service/%s.cfg" */

#define VEXO_SERVICE_CFG_DIR       "/usr/vexo/etc/vexoservice.d"
#define VEXO_SERVICE_CFG_ERROR_DIR "/usr/vexo/etc/vexoservice.d/error"
#define VEXO_SERVICE_GLOBAL_SETTING "/usr/vexo/etc/vexoservice.d/global.setting"

/* Config-info key bits: the string lists of a configuration. */
#define VEXO_SERVICE_INFO_VOLUME   0x001
#define VEXO_SERVICE_INFO_SHARE    0x002
#define VEXO_SERVICE_INFO_UPSTART  0x004
#define VEXO_SERVICE_INFO_SYSV     0x008
#define VEXO_SERVICE_INFO_REQUIRED 0x010
#define VEXO_SERVICE_INFO_CONFLICT 0x020
#define VEXO_SERVICE_INFO_FIREWALL 0x040
#define VEXO_SERVICE_INFO_CUSTOM   0x080 /* pause reasons, in the runtime layer */
#define VEXO_SERVICE_INFO_REQUEST  0x100

/* Run keys. */
#define VEXO_SERVICE_RUNKEY_ENABLE  1
#define VEXO_SERVICE_RUNKEY_DISABLE 2
#define VEXO_SERVICE_RUNKEY_PAUSE   3

/* Action codes. */
#define VEXO_SERVICE_ACTION_START   0
#define VEXO_SERVICE_ACTION_STOP    1
#define VEXO_SERVICE_ACTION_RESTART 2
#define VEXO_SERVICE_ACTION_RELOAD  3
#define VEXO_SERVICE_ACTION_PAUSE   4

/* Init job kinds, goals and states (as "initctl status" words them). */
#define VEXO_INIT_JOB_UPSTART 0
#define VEXO_INIT_JOB_SYSV    1

#define VEXO_INIT_GOAL_START 0
#define VEXO_INIT_GOAL_STOP  1

#define VEXO_INIT_STATE_WAITING    0
#define VEXO_INIT_STATE_STARTING   1
#define VEXO_INIT_STATE_PRE_START  2
#define VEXO_INIT_STATE_SPAWNED    3
#define VEXO_INIT_STATE_POST_START 4
#define VEXO_INIT_STATE_RUNNING    5
#define VEXO_INIT_STATE_PRE_STOP   6
#define VEXO_INIT_STATE_STOPPING   7
#define VEXO_INIT_STATE_KILLED     8
#define VEXO_INIT_STATE_POST_STOP  9

/* Error codes of the init jobs. */
#define VEXO_INIT_ERR_RELOAD_STATE 0xD300 /* not in a state that allows a reload */
#define VEXO_INIT_ERR_SYSV         0xD400 /* SysV script returned non-zero */
#define VEXO_INIT_ERR_OVERRIDE     0x3900 /* override file cannot be removed */

/* ---- configuration ---- */

/* The path of a kind's file into szBuf (truncated to cbBuf). 0, or -1 with 0x0D00. */
int VLIBServicecfgConfigPathGet(int kind, const char *szService, char *szBuf, int cbBuf);
/* The object of that one file (a new reference; a missing or unparsable override or runtime
 * file gives an empty object, one that is JSON but no object is deleted), or NULL. */
struct json_object *VLIBServicecfgRootObjectGet(const char *szService, int kind);
/* The default with the override and then the runtime layer laid over it, member by member. */
struct json_object *VLIBServicecfgMergedObjectGet(const char *szService);
/* Writes the object to szPath whole (creating its folder): 0, or -1 with 0x0900 (temporary
 * file), 0x0B00 (write) or 0x2800 (rename). */
int VLIBServicecfgRootObjectSet(const char *szPath, struct json_object *pObj);
int VLIBServicecfgObjectSave(const char *szService, struct json_object *pObj, int kind);
/* 0 when the default file at szPath is valid; else -1 with "<path>: <reason>" in pBuf (when
 * given) and 0x0700, 0x8100, 0x4000 or 0x0D00. */
int VLIBServicecfgValidate(const char *szPath, struct printbuf *pBuf);
/* Appends the full paths of the valid default files; invalid ones go to the "error" folder. */
int VLIBServicecfgEnum(VLIBSZLIST **ppList);
/* Appends the strings of a config-info list (merged view), each once. 0 or -1. */
int VLIBServicecfgConfigInfoGet(const char *szService, int key, VLIBSZLIST **ppList);
/* Replaces the list in the file the key is kept in; an empty or NULL list removes it. */
int VLIBServicecfgConfigInfoSet(const char *szService, int key, const VLIBSZLIST *pList);
/* 1 when szItem is in the list, 0 when not, -1 on error. */
int VLIBServicecfgConfigInfoFind(const char *szService, const char *szItem, int key);
/* 1 found (copied, truncated to cbBuf), 0 absent, -1 error (0x4000: not a string). */
int VLIBServicecfgStringValueGet(const char *szService, const char *szKey, char *szBuf, int cbBuf);
/* Sets (or with NULL removes) a string member in the kind's file. 0 or -1. */
int VLIBServicecfgStringValueSet(const char *szService, const char *szKey, const char *szValue, int kind);
int VLIBServicecfgRunKeyGet(const char *szService, int *pRunKey);
int VLIBServicecfgRunKeySet(const char *szService, int runKey);
/* 1 hook set (its path in szBuf), 0 none, -1 error. */
int VLIBServicecfgActionHookGet(const char *szService, int action, char *szBuf, int cbBuf);
int VLIBServicecfgStatusHookGet(const char *szService, char *szBuf, int cbBuf);
/* Appends the strings of an array of "global.setting" (inside szParent when given), each once. */
int VLIBServicecfgGlobalConfGet(const char *szKey, const char *szParent, VLIBSZLIST **ppList);

/* ---- services ---- */

/* Appends every service name (the default files' base names without ".cfg"). 0 or -1. */
int VLIBServiceEnum(VLIBSZLIST **ppList);
/* 1 when the run key is enabled or paused, else 0 (also on error). */
int VLIBServiceIsEnabled(const char *szService);

/* ---- init jobs ---- */

int VLIBServicectlStatus(const char *szJob, int *pGoal, int *pState);
int VLIBServicectlJobStart(const char *szJob);
int VLIBServicectlJobStop(const char *szJob);
int VLIBServicectlJobReload(const char *szJob);
/* Removes "/etc/init/<job>.override". */
int VLIBServicectlJobEnable(const char *szJob);
/* Writes "manual" into "/etc/init/<job>.override" unless it exists. */
int VLIBServicectlJobDisable(const char *szJob);
/* 1 without an override file, else 0. */
int VLIBServicectlIsJobEnabled(const char *szJob);
/* 1 when the job runs (upstart: goal start, state running; SysV: "status" exits 0), else 0. */
int VLIBServicectlIsJobRunning(const char *szJob, int kind);
/* The SysV script "/usr/vexo/etc/rc.sysv/<name>.sh" with "start", "stop", "restart", "reload". */
int VLIBServicectlStart(const char *szName);
int VLIBServicectlStop(const char *szName);
int VLIBServicectlRestart(const char *szName);
int VLIBServicectlReload(const char *szName);
/* Dispatchers by job kind. */
int VLIBServicectlJobStartByType(const char *szJob, int kind);
int VLIBServicectlJobStopByType(const char *szJob, int kind);
int VLIBServicectlJobRestartByType(const char *szJob, int kind);
int VLIBServicectlJobReloadByType(const char *szJob, int kind);
/* Job sets: a service's upstart jobs. The reload set consumes the list. */
int VLIBServicectlJobSetStart(VLIBSZLIST *pJobs, int bStopOnError);
int VLIBServicectlJobSetStop(VLIBSZLIST *pJobs, int bStopOnError);
int VLIBServicectlJobSetRestart(VLIBSZLIST *pJobs, int bStopOnError);
int VLIBServicectlJobSetReload(VLIBSZLIST *pJobs, int bStopOnError);
/* Manual mode (bManual 1: override files for jobs no other enabled service uses) or automatic
 * mode (override files removed) for a service's upstart jobs. */
int VLIBServicectlServiceJobModeSet(const char *szService, int bManual);
/* How many enabled services list the job among their upstart jobs (key 4 only), or -1. */
int VLIBServiceInitJobReferenceCount(const char *szJob, int key);
/* Appends the jobs of the list that "brand-new-start-stop-job" names; how many, or -1. */
int VLIBServiceIsBrandNewStartStopJob(const VLIBSZLIST *pJobs, VLIBSZLIST **ppOut);

/* Service type keys, bits of a type mask. */
#define VLIB_SERVICE_TYPE_FILE_PROTOCOL 0x8 /* "is_file_protocol" */

/* Reloads every enabled service of the types in the mask. 0 or -1. */
int VLIBServiceTypeReload(int typeMask);

#ifdef __cplusplus
}
#endif

#endif
