/*
 * Task storage backends and the task operations above them. Each backend keeps its tasks in its
 * own files; the operations pick a backend by the task's backend field (create, edit, defaults)
 * or ask the backends in turn (lookup by id). Editing runs the "task_scheduler" plug-ins before
 * and after the change.
 */
#ifndef VEXOSCHEDULER_BACKEND_H
#define VEXOSCHEDULER_BACKEND_H

#include <stdint.h>

#include "vexoscheduler/task.h"
#include "vexosdk/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The most backends a process registers. */
#define VEXO_SCHED_BACKEND_MAX 16

/* Run status codes of a backend's run operation. The comment is empty unless said. */
#define VEXO_SCHED_RUN_OK       3 /* the command ran and ended with status 0 */
#define VEXO_SCHED_RUN_NOT_RUN  4 /* the command was not run */
#define VEXO_SCHED_RUN_STOPPED  5 /* stopped by a signal; comment: the signal number */
#define VEXO_SCHED_RUN_SIGNALED 6 /* ended by a signal; comment: the signal number */
#define VEXO_SCHED_RUN_FAILED   7 /* non-zero exit status; comment: the status */

/* One registered backend. A NULL operation slot means the backend cannot do it. */
typedef struct _tag_vexo_sched_backend_ {
	int32_t id;       /* matched against the task's backend field */
	const char *name;
	/* Brings the backend's external state (crontab, hardware) in line with its tasks. 0 / -1. */
	int (*sync)(void);
	/* Stores a new task and gives it its id. 0 / -1. */
	int (*create)(VEXO_SCHED_TASK *task);
	/* Stores a changed task under its id. 0 / -1. */
	int (*edit)(VEXO_SCHED_TASK *task);
	/* 1 removed, 0 no such task, -1 error. */
	int (*remove)(int id);
	/* Fills the task with the backend's defaults. 0 / -1. */
	int (*get_default)(VEXO_SCHED_TASK *task);
	/* 1 when the id is this backend's; NULL: the backend is asked about every id. */
	int (*owns_id)(int id);
	/* 1 found and filled, 0 not in this backend, -1 error. */
	int (*get_by_id)(int id, VEXO_SCHED_TASK *task);
	/* Runs the task now: 0 with *pStatusCode a VEXO_SCHED_RUN_* code, -1 for bad arguments. */
	int (*run)(const VEXO_SCHED_TASK *task, int *pStatusCode, char *szComment, int cbComment);
	/* Appends the tasks the filter accepts (all with a NULL filter) to the end of *ppList. The
	 * number appended, or -1. */
	int (*list)(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task));
} VEXO_SCHED_BACKEND;

/* One run of the task plug-ins: the plug-in set, the result they are told and the task before
 * and after the change (either may be NULL, not both). */
typedef struct _tag_vexo_sched_plugin_ {
	VEXO_PLUGIN_HANDLE *pHandle;
	int result;
	const VEXO_SCHED_TASK *pOldTask;
	const VEXO_SCHED_TASK *pNewTask;
} VEXO_SCHED_PLUGIN;

/* A zeroed task of the crontab backend with that backend's defaults (id -1); free with
 * VEXOSchedTaskFree. NULL when memory runs out (0x0200) or the defaults cannot be read. */
VEXO_SCHED_TASK *VEXOSchedTaskAlloc(void);
/* 0, or -1 (0x0D00) for NULL. */
int VEXOSchedTaskFree(VEXO_SCHED_TASK *task);
/* Id -1: the defaults of the task's backend; another id: that task as the backends hold it.
 * 0 / -1 (0x0D00 for an id below -1 or a NULL task). */
int VEXOSchedTaskLoad(int id, VEXO_SCHED_TASK *task);
/* Id -1: stored as a new task (its new id left in the task); another id: that task changed.
 * 0 / -1. */
int VEXOSchedTaskSave(VEXO_SCHED_TASK *task);
/* The create operation of the task's backend; -1 with 0x2000 when no backend can. */
int VEXOSchedTaskCreate(VEXO_SCHED_TASK *task);
/* The edit operation of the task's backend, with the "task_edit" plug-ins before and after.
 * 0 / -1. */
int VEXOSchedTaskEdit(VEXO_SCHED_TASK *task);
/* The stored task of the id from the first backend that holds it. 0, or -1 (0x2000 when none
 * does); the task's content after a failure is not defined. */
int VEXOSchedTaskGetById(int id, VEXO_SCHED_TASK *task);
/* The defaults of the task's backend. 0 / -1. */
int VEXOSchedTaskGetDefault(VEXO_SCHED_TASK *task);
/* Appends the tasks of every backend that the filter keeps (filter gives 1; NULL keeps all) to
 * the end of *ppList, backend by backend. The number appended, or -1 (the list freed). */
int VEXOSchedTaskEnum(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task));
/* Removes the task of the id from the first backend that holds it. 1 removed, 0 no such task,
 * -1 (0x0D00 for a negative id). */
int VEXOSchedTaskDelete(int id);
/* Registers the backends once per process. 0 / -1 (tried again at the next call). */
int VEXOSchedBackendInit(void);

/* Prepares a plug-in run of the "task_scheduler" module for szEvent. 0 / -1. */
int VEXOSchedTaskPluginInit(VEXO_SCHED_PLUGIN *pPlugin, const char *szEvent, const VEXO_SCHED_TASK *pOldTask,
			    const VEXO_SCHED_TASK *pNewTask);
/* Hands RESULT and the ORG_* and NEW_* fields of the tasks to the plug-ins (texts cut to 31
 * characters) and runs them with action SDK_PLUGIN_PRE or SDK_PLUGIN_POST. 0 / -1. */
int VEXOSchedTaskPluginExec(int action, VEXO_SCHED_PLUGIN *pPlugin);
/* Releases the plug-in set. 0, or -1 (0x0D00) for NULL. */
int VEXOSchedTaskPluginFree(VEXO_SCHED_PLUGIN *pPlugin);

#ifdef __cplusplus
}
#endif

#endif
