// The two storage backends and their operations. Each backend fills its record of the backend
// table through its init function; the operations are reached through that record only.
#pragma once

#include "vexoscheduler/backend.h"

extern "C" {

// Fills the record when name is the backend's own. 0, or -1 (0x0D00).
int vexoschedule_init(const char *name, VEXO_SCHED_BACKEND *backend);
int vexoautopower_init(const char *name, VEXO_SCHED_BACKEND *backend);

// The crontab backend (id -2): one section of the task file per task, one crontab line per
// enabled task.
int vexoschedule_sync(void);
int vexoschedule_create(VEXO_SCHED_TASK *task);
int vexoschedule_edit(VEXO_SCHED_TASK *task);
int vexoschedule_remove(int id);
int vexoschedule_get_default(VEXO_SCHED_TASK *task);
int vexoschedule_get_by_id(int id, VEXO_SCHED_TASK *task);
int vexoschedule_run(const VEXO_SCHED_TASK *task, int *pStatusCode, char *szComment, int cbComment);
int vexoschedule_list(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task));

// The lowest free id: 1 below the smallest id when that is 2 or more, else the first id after
// the first gap, else the largest + 1. 0 / -1.
int vexoschedule_id_alloc(int *pID);
// Replaces (or adds) the task's section of the id, or removes it when task is NULL, in both task
// files. 1 written or removed, 0 nothing to remove, -1 error.
int vexoschedule_section_write(int id, const VEXO_SCHED_TASK *task);
// Rewrites the scheduler's crontab lines from the list (in list order, enabled tasks only) and
// tells the cron daemon. 0 / -1.
int vexoschedule_crontab_write(const VEXO_SCHED_TASK *list);

} // extern "C"
