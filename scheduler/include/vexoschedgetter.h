/*
 * Getters and predicates of VEXO_SCHED_TASK, the output first. Each returns 0, or -1 with
 * 0x0D00 for a NULL task or output. Flag getters and predicates deliver 1 when the field holds
 * exactly the value asked about, else 0. Text getters copy at most cbBuf - 1 characters and
 * always terminate; a zero cbBuf is refused and leaves the buffer untouched.
 */
#ifndef VEXOSCHEDGETTER_H
#define VEXOSCHEDGETTER_H

#include <stddef.h>
#include <stdint.h>

#include "vexoscheduler/task.h"

#ifdef __cplusplus
extern "C" {
#endif

int VEXOSchedCTaskIsTypeOnce(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskIsTypeDaily(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskIsTypeWeekly(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskIsTypeMonthly(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskIsTypeYearly(int *pVal, const VEXO_SCHED_TASK *task);

int VEXOSchedCTaskGetID(int *pID, const VEXO_SCHED_TASK *task);
/* 1 when the id is -1: the task has not been saved. */
int VEXOSchedCTaskIsNew(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetBackend(int *pVal, const VEXO_SCHED_TASK *task);
/* 1 when the state is enabled (1). */
int VEXOSchedCTaskIsEnabled(int *pEnabled, const VEXO_SCHED_TASK *task);

int VEXOSchedCTaskGetListable(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanEditName(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanEditOwner(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetSimpleEditForm(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanRunAppSameTime(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanRunTaskSameTime(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanRunFromUI(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanDeleteFromUI(int *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCanEditFromUI(int *pVal, const VEXO_SCHED_TASK *task);

int VEXOSchedCTaskGetOwner(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetStartYear(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetStartMonth(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetStartDay(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetRunHour(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetRunMin(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetRepeatHour(uint32_t *pVal, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetLastWorkHour(uint32_t *pVal, const VEXO_SCHED_TASK *task);

int VEXOSchedCTaskGetName(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetEditDialog(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetEditForm(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetApp(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetAppName(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetAppArgs(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetWeek(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetCommand(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetAction(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetNextTriggerTime(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);

#ifdef __cplusplus
}
#endif

#endif
