/*
 * When a task runs next, and the scheduler's small date utilities. Everything works in local
 * time, as the C library's time zone gives it.
 */
#ifndef VEXOSCHEDULER_DATE_H
#define VEXOSCHEDULER_DATE_H

#include <stdint.h>
#include <time.h>

#include "vexoscheduler/task.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_vexo_sched_date_ {
	int32_t year;    /* four digits */
	int32_t month;   /* 1-12 */
	int32_t day;     /* 1-31 */
	int32_t weekday; /* 0 Sunday ... 6 */
	int32_t hour;    /* 0-23 */
	int32_t minute;  /* 0-59 */
} VEXO_SCHED_DATE;

/* The task's next run strictly after now, at minute resolution, into *out: 1; 0 when the task
 * will not run again; -1 on error. */
int VEXOSchedNextRunEstimate(const VEXO_SCHED_TASK *task, time_t now, VEXO_SCHED_DATE *out);
/* Writes the next run from the current time as "YYYY-MM-DD hh:mm", or "N/A", into the task's
 * next trigger time. 0, or -1. */
int VEXOSchedTaskNextTriggerTimeUpdate(VEXO_SCHED_TASK *task);

/* The local date and time of t. 0, or -1. */
int VEXOSchedDateFromTime(time_t t, VEXO_SCHED_DATE *date);
/* Brings out-of-range fields into range (31 April is 1 May) and computes the weekday. 0, or -1. */
int VEXOSchedDateNormalize(VEXO_SCHED_DATE *date);
/* Compares year, month and day (not the time of day): -1, 0 or 1; -1 also for NULL (0x0D00). */
int VEXOSchedDateCompare(const VEXO_SCHED_DATE *a, const VEXO_SCHED_DATE *b);
/* Year, month and day from "YYYY/M/D" (month and day of one or two digits). 0, or -1 (0x4000). */
int VEXOSchedDateParse(const char *text, VEXO_SCHED_DATE *date);
/* Hour and minute from "h:mm" or "hh:mm" (minute of one or two digits). 0, or -1 (0x4000). */
int VEXOSchedTimeParse(const char *text, VEXO_SCHED_DATE *date);

/* The names of the days a week string selects, joined by ","; names[i] names day i of count.
 * The text lives in a buffer of the library that the next call overwrites; NULL on bad input. */
const char *VEXOSchedWeekToNames(const char *week, const char *const names[], int count);
/* The week string ('1' selected, '0' not) of a comma-separated list of day names, compared
 * without case. The text lives in a buffer of the library that the next call overwrites; NULL
 * on bad input. */
const char *VEXOSchedNamesToWeek(const char *list, const char *const names[], int count);

/* Seeds the C library's random number generator, once per process. */
void VEXOSchedRandomSeed(void);

#ifdef __cplusplus
}
#endif

#endif
