// The two storage backends and their operations. Each backend fills its record of the backend
// table through its init function; the operations are reached through that record only.
#pragma once

#include <cstdint>

#include "vexoscheduler/backend.h"
#include "vexoscheduler/power.h"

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

// The power schedule backend (id -3): a view of the power schedule file's entries.
int vexoautopower_sync(void);
int vexoautopower_create(VEXO_SCHED_TASK *task);
int vexoautopower_edit(VEXO_SCHED_TASK *task);
int vexoautopower_remove(int id);
int vexoautopower_get_default(VEXO_SCHED_TASK *task);
int vexoautopower_owns_id(int id);
int vexoautopower_get_by_id(int id, VEXO_SCHED_TASK *task);
int vexoautopower_run(const VEXO_SCHED_TASK *task, int *pStatusCode, char *szComment, int cbComment);
int vexoautopower_list(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task));

// The id of an entry of list kind: 60000000 (power-on) or 80000000 (power-off) + enabled x
// 10000000 + mask x 10000 + hour x 100 + minute; -1 when the entry's fields do not fit.
int32_t vexoautopower_id_compose(int kind, const VEXO_POWER_SCHED_ENTRY *entry);
// The kind and entry of an id; 0 when it is no power task's id (outside 60000000-99999999).
int vexoautopower_id_decode(int32_t id, int *pKind, VEXO_POWER_SCHED_ENTRY *entry);
// The task view of an entry, on a task that holds the backend's defaults (next trigger time
// aside), and the entry of a task (-1 with 0x0D00 for a run time past 23:59).
void vexoautopower_task_from_entry(VEXO_SCHED_TASK *task, int kind, const VEXO_POWER_SCHED_ENTRY *entry);
int vexoautopower_entry_from_task(const VEXO_SCHED_TASK *task, VEXO_POWER_SCHED_ENTRY *entry);
// Replaces (appends) the entry of id by the task's, or removes it without a task. 1 changed,
// 0 nothing to do, -1 error (a full list refused with 0x0D00).
int vexoautopower_conf_write(int id, const VEXO_SCHED_TASK *task);

} // extern "C"
