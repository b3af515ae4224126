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

/* ---- the service control engine ---- */

/* Service status, a single bit; masks combine them. */
#define VEXO_SERVICE_STATUS_RUNNING  0x1
#define VEXO_SERVICE_STATUS_DISABLED 0x2
#define VEXO_SERVICE_STATUS_STOPPED  0x4 /* enabled but not running */
#define VEXO_SERVICE_STATUS_PAUSED   0x8

/* Service type keys, bits of a type mask (the key "yes"; an application unless "no"). */
#define VLIB_SERVICE_TYPE_IP_SENSITIVE       0x01 /* "ip_sensitive" */
#define VLIB_SERVICE_TYPE_MTU_SENSITIVE      0x02 /* "mtu_sensitive" */
#define VLIB_SERVICE_TYPE_HOSTNAME_SENSITIVE 0x04 /* "hostname_sensitive" */
#define VLIB_SERVICE_TYPE_FILE_PROTOCOL      0x08 /* "is_file_protocol" */
#define VLIB_SERVICE_TYPE_APPLICATION        0x10 /* "is_application" */

/* Error codes of the engine. */
#define VEXO_SERVICE_ERR_LOOP        0xE900 /* dependency loop among the required services */
#define VEXO_SERVICE_ERR_DEPENDENCY  0xEA00 /* a required service disabled, or enabled dependents */
#define VEXO_SERVICE_ERR_RESOURCE    0xEB00 /* a required volume, share or custom item not ready */
#define VEXO_SERVICE_ERR_CONFLICT    0xEC00 /* a conflicting service is enabled */
#define VEXO_SERVICE_ERR_CONFLICT_DEP 0xED00 /* a conflicting service is also a dependency */
#define VEXO_SERVICE_ERR_NOT_MOUNTED 0x8300 /* a required volume is not mounted */

/* Events of the system event log the engine writes for services with a "service_name". */
#define VEXO_SERVICE_EVENT_START_OK   0x13900001
#define VEXO_SERVICE_EVENT_STOP_OK    0x13900002
#define VEXO_SERVICE_EVENT_START_FAIL 0x13900003
#define VEXO_SERVICE_EVENT_STOP_FAIL  0x13900004

/* Starts the service after its required services (force: also disabled ones), stopping the
 * conflicting ones first. 0 started or running; -2 paused (a resource or dependency not ready);
 * -1 failure. The name "system" is refused, as by stop, restart, pause and resume. */
int VLIBServiceStart(const char *szService, int force);
/* Stops and disables the service after the services that require it (force 1; without force
 * enabled dependents give -2). 0 stopped or already disabled, -2, or -1. */
int VLIBServiceStop(const char *szService, int force);
/* Restart or reload of the service alone; 0 also when it is disabled or paused, or -1. */
int VLIBServiceRestart(const char *szService);
int VLIBServiceReload(const char *szService);
/* Pauses the service and its running or stopped dependents; resumes them. 0 or -1. */
int VLIBServicePause(const char *szService);
int VLIBServiceResume(const char *szService);
/* Adds the pause reason and pauses; removes it and resumes once no reason is left. 0 or -1. */
int VLIBServicePauseByReason(const char *szService, const char *szReason);
int VLIBServiceResumeByReason(const char *szService, const char *szReason);
/* The status bit of the service into *pStatus. 0 or -1. */
int VLIBServiceStatusGet(const char *szService, int *pStatus);
/* With ppOut: appends the names of pList whose status has a bit of mask; without: removes the
 * others from pList. 0 or -1. */
int VLIBServiceStatusSelect(VLIBSZLIST *pList, int mask, VLIBSZLIST **ppOut);
/* Appends the services of the types in mask; the out list's count, or -1. */
int VLIBServiceListByType(int typeMask, VLIBSZLIST **ppList);
/* Reloads every enabled service of the types in the mask (hooks, or their jobs as one set). */
int VLIBServiceTypeReload(int typeMask);
/* Appends the services the service requires, transitively, dependencies first; or the services
 * that require it, the deepest first. On a loop (0xE900) the list holds the chain instead. */
int VLIBServiceTraversal(const char *szService, VLIBSZLIST **ppList);
int VLIBServiceReverseTraversal(const char *szService, VLIBSZLIST **ppList);
/* Appends the services the set conflicts with; -1 with 0xED00 (and the list holding only them)
 * when some are in the set. 0 or -1. */
int VLIBServiceConflictServGet(const VLIBSZLIST *pSet, VLIBSZLIST **ppList);
/* Resource kinds (config-info keys). */
#define VEXO_SERVICE_RESOURCE_VOLUME VEXO_SERVICE_INFO_VOLUME
#define VEXO_SERVICE_RESOURCE_SHARE  VEXO_SERVICE_INFO_SHARE
#define VEXO_SERVICE_RESOURCE_CUSTOM VEXO_SERVICE_INFO_CUSTOM
/* The resources of the kinds in mask of the service and its dependencies: 1 all ready, 0 not
 * (the items not ready appended to *ppList when given), -1 error. */
int VLIBServiceResourceTraversal(const char *szService, int kindMask, VLIBSZLIST **ppList);
/* 1 when the item of the kind is ready (a mounted volume, a share in service, never a custom
 * reason), else 0. */
int VLIBServiceResourceCheck(int kind, const char *szItem);
/* 1 running (its status hook or jobs, and its volumes and shares), 0 not, -1 error. */
int VLIBServiceStatusCheck(const char *szService);
/* Carries out one action on the service's hook or upstart jobs. 0 or -1. */
int VLIBServiceInitJobAction(const char *szService, int action);
/* 1 with pause reasons, 0 without, -1 error. */
int VLIBServiceIsContainCustomReason(const char *szService);
/* The type keys: 1 or 0. */
int VLIBServiceIsIpSensitive(const char *szService);
int VLIBServiceIsMtuSensitive(const char *szService);
int VLIBServiceIsHostnameSensitive(const char *szService);
int VLIBServiceIsFileProtocol(const char *szService);
int VLIBServiceIsApp(const char *szService);

/* The dynamic DNS daemon after a DNS change: 1 stop, 2 and 3 restart, 4 reload (SIGHUP); others
 * do nothing. 1 done or not applicable, 0 the daemon does not run (1, 4), -1 failure. */
#define VEXO_DDNS_ACTION_STOP    1
#define VEXO_DDNS_ACTION_RESTART 2
#define VEXO_DDNS_ACTION_START   3
#define VEXO_DDNS_ACTION_RELOAD  4
int VEXOServiceDDNSDaemonAction(int action);

#ifdef __cplusplus
}
#endif

#endif
