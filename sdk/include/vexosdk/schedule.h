/*
 * Recurring jobs kept as single lines of the system crontab "/etc/crontab", one line per job,
 * found again by the job's command text: the first line that is not a comment ("#" or ";") and
 * contains it. Only that line is ever changed; every other line stays in place.
 */
#ifndef VEXOSDK_SCHEDULE_H
#define VEXOSDK_SCHEDULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_CRONTAB "/etc/crontab"
#define VEXO_CROND_PID_FILE "/var/run/crond.pid"

#define VEXO_SCHEDULE_EVERY_DAY 127
#define VEXO_SCHEDULE_COMMAND_MAX 1024

typedef struct _tag_VEXOSCHEDULE {
	int32_t wday;     /* bit n (0 Sunday ... 6 Saturday) selects a weekday; 127 every day */
	int32_t hour;     /* 0-23, the first run of a day */
	int32_t interval; /* 0-23 hours between runs; 0 one run a day */
	int32_t lastHour; /* 0-23, the last hour a run may start at; not below hour */
	int32_t minute;   /* 0-59, of every run */
	int32_t runCount; /* runs a day, filled when a line is read */
	char command[VEXO_SCHEDULE_COMMAND_MAX]; /* the command; it also identifies the line */
} VEXOSCHEDULE, *PVEXOSCHEDULE;

/* Reads the job line of szCommand into *pSchedule. 1 found, 0 not found (0x2000), -1. */
int VEXOScheduleGet(const char *szCommand, PVEXOSCHEDULE pSchedule);

/* Checks the record and writes its line: bAppend != 0 adds it at the end of the file even when
 * the job has a line already; 0 replaces the job's line, or adds it when there is none. Set then
 * tells the cron daemon to reread its table (a failed signal is only logged). 0 or -1 (0x0D00
 * for a bad record). */
int VEXOScheduleSet(const VEXOSCHEDULE *pSchedule, int bAppend);
int VEXOScheduleSetNoHup(const VEXOSCHEDULE *pSchedule, int bAppend);

/* Removes the job line (no line is no error); Remove then signals the cron daemon. 0 or -1. */
int VEXOScheduleRemove(const char *szCommand);
int VEXOScheduleRemoveNoHup(const char *szCommand);

/* Replaces the job line of szCommand by szLine, adds szLine at the end when the job has none, or
 * removes the job line when szLine is NULL; leaves the crontab with mode 0644 and, with bHup 1,
 * signals the cron daemon. 0 or -1. */
int VEXOCrontabLineUpdate(const char *szCommand, const char *szLine, int bHup);

#ifdef __cplusplus
}
#endif

#endif
