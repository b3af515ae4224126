/*
 * VEXO_SCHED_TASK: one scheduled task, a plain fixed-size record with embedded text arrays, so
 * that a task is copied with one memory copy and released with one free. Several tasks form a
 * task list, chained through the link field. Outside the library tasks are read and changed
 * through the accessors of vexoschedgetter.h and vexoschedsetter.h. A task comes from a zeroed
 * allocation of the record's size and is released with free().
 *
 * Fields are 32 bits wide on every target: the task file and the key/value form hold the same
 * numbers on the appliance and on a 64-bit build host.
 */
#ifndef VEXOSCHEDULER_TASK_H
#define VEXOSCHEDULER_TASK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Backend ids. */
#define VEXO_SCHED_BACKEND_SCHEDULE  (-2) /* tasks run from the crontab */
#define VEXO_SCHED_BACKEND_AUTOPOWER (-3) /* the power schedule shown as tasks */

/* The id of a task that has not been saved yet. */
#define VEXO_SCHED_TASK_ID_NEW (-1)

/* state */
#define VEXO_SCHED_STATE_DISABLED   0
#define VEXO_SCHED_STATE_ENABLED    1
#define VEXO_SCHED_STATE_NOTEXISTED 2 /* a lookup that found nothing */

/* type */
#define VEXO_SCHED_TYPE_ONCE    0
#define VEXO_SCHED_TYPE_DAILY   1
#define VEXO_SCHED_TYPE_WEEKLY  2
#define VEXO_SCHED_TYPE_MONTHLY 3
#define VEXO_SCHED_TYPE_YEARLY  4

/* Sizes of the text fields, terminating NUL included. */
#define VEXO_SCHED_NAME_SIZE         4096
#define VEXO_SCHED_TRIGGER_TIME_SIZE 1024
#define VEXO_SCHED_WEEK_SIZE         8
#define VEXO_SCHED_EDIT_DIALOG_SIZE  1024
#define VEXO_SCHED_EDIT_FORM_SIZE    1024
#define VEXO_SCHED_APP_SIZE          1024
#define VEXO_SCHED_APP_NAME_SIZE     1024
#define VEXO_SCHED_APP_ARGS_SIZE     8192
#define VEXO_SCHED_ACTION_SIZE       1024
#define VEXO_SCHED_CMD_SIZE          16384

typedef struct _tag_vexo_sched_task_ {
	struct _tag_vexo_sched_task_ *link; /* next task of a list; NULL ends it */
	int32_t backend;                    /* VEXO_SCHED_BACKEND_* */
	int32_t id;                         /* VEXO_SCHED_TASK_ID_NEW until first saved */
	uint32_t owner;                     /* user id the command runs as */
	char szName[VEXO_SCHED_NAME_SIZE];
	/* "YYYY-MM-DD hh:mm" of the next run, or "N/A"; computed, never stored */
	char szNextTriggerTime[VEXO_SCHED_TRIGGER_TIME_SIZE];
	int32_t state;                      /* VEXO_SCHED_STATE_* */
	int32_t type;                       /* VEXO_SCHED_TYPE_* */
	char szWeek[VEXO_SCHED_WEEK_SIZE];  /* seven characters, Sunday first; not '0' selects the day */
	uint32_t startYear;
	uint32_t startMonth;                /* 1-12 */
	uint32_t startDay;                  /* 1-31 */
	uint32_t runHour;                   /* 0-23: the first run of a day */
	uint32_t runMin;                    /* 0-59: the minute of every run */
	uint32_t repeatHour;                /* hours between runs within a day; 0: once a day */
	uint32_t lastWorkHour;              /* the last hour at which a repeated run may start */
	char szEditDialog[VEXO_SCHED_EDIT_DIALOG_SIZE];
	char szEditForm[VEXO_SCHED_EDIT_FORM_SIZE];
	/* flags: 1 set, 0 clear */
	int32_t simpleEditForm;
	int32_t listable;
	int32_t canEditName;
	int32_t canEditOwner;
	int32_t canRunAppSameTime;
	int32_t canRunTaskSameTime;
	int32_t canRunFromUI;
	int32_t canDeleteFromUI;
	int32_t canEditFromUI;
	char szApp[VEXO_SCHED_APP_SIZE];
	char szAppName[VEXO_SCHED_APP_NAME_SIZE];
	char szAppArgs[VEXO_SCHED_APP_ARGS_SIZE];
	char szAction[VEXO_SCHED_ACTION_SIZE];
	char szCmd[VEXO_SCHED_CMD_SIZE];    /* the shell command line the task runs */
} VEXO_SCHED_TASK;

#ifdef __cplusplus
}
#endif

#endif
