/*
 * Setters of VEXO_SCHED_TASK. Each returns 0, or -1 with 0x0D00 for a NULL task or text.
 * Flag setters (and SetEnabled) store 1 for the value 1 and 0 for anything else; number setters
 * store the value unchanged; text setters copy with truncation to the field's size.
 */
#ifndef VEXOSCHEDSETTER_H
#define VEXOSCHEDSETTER_H

#include <stdint.h>

#include "vexoscheduler/task.h"

#ifdef __cplusplus
extern "C" {
#endif

int VEXOSchedCTaskSetTypeOnce(VEXO_SCHED_TASK *task);
int VEXOSchedCTaskSetTypeDaily(VEXO_SCHED_TASK *task);
int VEXOSchedCTaskSetTypeWeekly(VEXO_SCHED_TASK *task);
int VEXOSchedCTaskSetTypeMonthly(VEXO_SCHED_TASK *task);
int VEXOSchedCTaskSetTypeYearly(VEXO_SCHED_TASK *task);

int VEXOSchedCTaskSetID(VEXO_SCHED_TASK *task, int id);
int VEXOSchedCTaskSetBackend(VEXO_SCHED_TASK *task, int backend);
/* 1 enables the task, anything else disables it. */
int VEXOSchedCTaskSetEnabled(VEXO_SCHED_TASK *task, int enabled);

int VEXOSchedCTaskSetListable(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanEditName(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanEditOwner(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetSimpleEditForm(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanRunAppSameTime(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanRunTaskSameTime(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanRunFromUI(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanDeleteFromUI(VEXO_SCHED_TASK *task, int flag);
int VEXOSchedCTaskSetCanEditFromUI(VEXO_SCHED_TASK *task, int flag);

int VEXOSchedCTaskSetOwner(VEXO_SCHED_TASK *task, uint32_t owner);
int VEXOSchedCTaskSetStartYear(VEXO_SCHED_TASK *task, uint32_t year);
int VEXOSchedCTaskSetStartMonth(VEXO_SCHED_TASK *task, uint32_t month);
int VEXOSchedCTaskSetStartDay(VEXO_SCHED_TASK *task, uint32_t day);
int VEXOSchedCTaskSetRunHour(VEXO_SCHED_TASK *task, uint32_t hour);
int VEXOSchedCTaskSetRunMin(VEXO_SCHED_TASK *task, uint32_t minute);
int VEXOSchedCTaskSetRepeatHour(VEXO_SCHED_TASK *task, uint32_t hours);
int VEXOSchedCTaskSetLastWorkHour(VEXO_SCHED_TASK *task, uint32_t hour);

int VEXOSchedCTaskSetName(VEXO_SCHED_TASK *task, const char *name);
int VEXOSchedCTaskSetEditDialog(VEXO_SCHED_TASK *task, const char *dialog);
int VEXOSchedCTaskSetEditForm(VEXO_SCHED_TASK *task, const char *form);
int VEXOSchedCTaskSetApp(VEXO_SCHED_TASK *task, const char *app);
int VEXOSchedCTaskSetAppName(VEXO_SCHED_TASK *task, const char *appName);
int VEXOSchedCTaskSetAppArgs(VEXO_SCHED_TASK *task, const char *appArgs);
int VEXOSchedCTaskSetWeek(VEXO_SCHED_TASK *task, const char *week);
/* At most 16383 characters are kept. */
int VEXOSchedCTaskSetCommand(VEXO_SCHED_TASK *task, const char *cmd);
int VEXOSchedCTaskSetAction(VEXO_SCHED_TASK *task, const char *action);

#ifdef __cplusplus
}
#endif

#endif
