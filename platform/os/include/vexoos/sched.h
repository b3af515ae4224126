/*
 * The scheduler library's task lists and JSON converters, over the task operations of
 * libvexoscheduler. A task's JSON is one object of its stored fields as the field table names
 * them (all values texts, the command in Base64).
 */
#ifndef VEXOOS_SCHED_H
#define VEXOOS_SCHED_H

#include "vexoscheduler/task.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SaveFromJson: the task is stored as a new one, whatever id the JSON holds. */
#define VEXO_SCHED_JSON_NEW 0x1

/* A new list in *ppList (which must be NULL) of the tasks the filter keeps (it gives 1; NULL
 * keeps all); free it with VEXOSchedTaskListFree. The number of tasks, or -1 (0x0D00). */
int VEXOSchedTaskListGet(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task));
/* The task after task in its list, or NULL. */
VEXO_SCHED_TASK *VEXOSchedTaskNext(VEXO_SCHED_TASK *task);
/* Non-zero when the task belongs to an application of the system (its application is set),
 * 0 for a user's own task or NULL. */
int VEXOSchedTaskIsBuildInApp(const VEXO_SCHED_TASK *task);
/* The task as JSON into szBuf: its length, or -1 (0x0D00, 0x0100). */
int VEXOSchedTaskConvertToJson(const VEXO_SCHED_TASK *task, char *szBuf, int cbBuf);
/* The same for the stored task of the id. -1 also when there is none (0x2000). */
int VEXOSchedTaskConvertToJsonById(int id, char *szBuf, int cbBuf);
/* Stores the task of the JSON: as a new task with VEXO_SCHED_JSON_NEW or when its id is -1,
 * else as that task changed (stored as a new one when there is no task of that id). Its id, or -1 (0x0D00 not a task object, the scheduler's code). */
int VEXOSchedTaskSaveFromJson(const char *szJson, int flags);
/* Removes the stored task of the id; flags must be 0. 1 removed, 0 no such task, -1. */
int VEXOSchedTaskRemove(int id, int flags);

#ifdef __cplusplus
}
#endif

#endif
