/*
 * Opens libvexoscheduler.so (the path is the first argument) as a caller that binds its
 * functions by name does: every exported name must be found, and the functions that other
 * deliverables bind are called through the pointers on a record made here. With a second
 * argument "store" (inside an appliance root: they reach the task file and the crontab) it also
 * saves a new task and loads it back, looks it up, and writes and reads the power schedule
 * through the pointers. With "names" it prints the names it looks for, one a line (the test of
 * the library's dynamic symbols compares them).
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "vexoscheduler/backend.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/power.h"

/* Each name must resolve in the library, and the names mode prints the same table for the
   comparison with the dynamic symbols. A newly exported function therefore needs an entry here,
   and a removed one must leave the table. */
static const char *const kNames[] = {
	"VEXOSchedCTaskSetTypeOnce", "VEXOSchedCTaskSetTypeDaily", "VEXOSchedCTaskSetTypeWeekly",
	"VEXOSchedCTaskSetTypeMonthly", "VEXOSchedCTaskSetTypeYearly", "VEXOSchedCTaskSetID",
	"VEXOSchedCTaskSetBackend", "VEXOSchedCTaskSetEnabled", "VEXOSchedCTaskSetListable",
	"VEXOSchedCTaskSetCanEditName", "VEXOSchedCTaskSetCanEditOwner", "VEXOSchedCTaskSetSimpleEditForm",
	"VEXOSchedCTaskSetCanRunAppSameTime", "VEXOSchedCTaskSetCanRunTaskSameTime", "VEXOSchedCTaskSetCanRunFromUI",
	"VEXOSchedCTaskSetCanDeleteFromUI", "VEXOSchedCTaskSetCanEditFromUI", "VEXOSchedCTaskSetOwner",
	"VEXOSchedCTaskSetStartYear", "VEXOSchedCTaskSetStartMonth", "VEXOSchedCTaskSetStartDay",
	"VEXOSchedCTaskSetRunHour", "VEXOSchedCTaskSetRunMin", "VEXOSchedCTaskSetRepeatHour",
	"VEXOSchedCTaskSetLastWorkHour", "VEXOSchedCTaskSetName", "VEXOSchedCTaskSetEditDialog",
	"VEXOSchedCTaskSetEditForm", "VEXOSchedCTaskSetApp", "VEXOSchedCTaskSetAppName", "VEXOSchedCTaskSetAppArgs",
	"VEXOSchedCTaskSetWeek", "VEXOSchedCTaskSetCommand", "VEXOSchedCTaskSetAction",
	"VEXOSchedCTaskIsTypeOnce", "VEXOSchedCTaskIsTypeDaily", "VEXOSchedCTaskIsTypeWeekly",
	"VEXOSchedCTaskIsTypeMonthly", "VEXOSchedCTaskIsTypeYearly", "VEXOSchedCTaskGetID", "VEXOSchedCTaskIsNew",
	"VEXOSchedCTaskGetBackend", "VEXOSchedCTaskIsEnabled", "VEXOSchedCTaskGetListable",
	"VEXOSchedCTaskGetCanEditName", "VEXOSchedCTaskGetCanEditOwner", "VEXOSchedCTaskGetSimpleEditForm",
	"VEXOSchedCTaskGetCanRunAppSameTime", "VEXOSchedCTaskGetCanRunTaskSameTime", "VEXOSchedCTaskGetCanRunFromUI",
	"VEXOSchedCTaskGetCanDeleteFromUI", "VEXOSchedCTaskGetCanEditFromUI", "VEXOSchedCTaskGetOwner",
	"VEXOSchedCTaskGetStartYear", "VEXOSchedCTaskGetStartMonth", "VEXOSchedCTaskGetStartDay",
	"VEXOSchedCTaskGetRunHour", "VEXOSchedCTaskGetRunMin", "VEXOSchedCTaskGetRepeatHour",
	"VEXOSchedCTaskGetLastWorkHour", "VEXOSchedCTaskGetName", "VEXOSchedCTaskGetEditDialog",
	"VEXOSchedCTaskGetEditForm", "VEXOSchedCTaskGetApp", "VEXOSchedCTaskGetAppName", "VEXOSchedCTaskGetAppArgs",
	"VEXOSchedCTaskGetWeek", "VEXOSchedCTaskGetCommand", "VEXOSchedCTaskGetAction",
	"VEXOSchedCTaskGetNextTriggerTime",
	"VEXOSchedStateList", "VEXOSchedTypeList", "VEXOSchedEnumNameGet", "VEXOSchedEnumValueGet",
	"VEXOSchedTaskToHash", "VEXOSchedTaskFromHash",
	"VEXOSchedNextRunEstimate", "VEXOSchedTaskNextTriggerTimeUpdate", "VEXOSchedDateFromTime",
	"VEXOSchedDateNormalize", "VEXOSchedDateCompare", "VEXOSchedDateParse", "VEXOSchedTimeParse",
	"VEXOSchedWeekToNames", "VEXOSchedNamesToWeek", "VEXOSchedRandomSeed",
	"VEXOSchedTaskListFree", "VEXOSchedTaskListSort",
	"VEXOSchedTaskAlloc", "VEXOSchedTaskFree", "VEXOSchedTaskLoad", "VEXOSchedTaskSave",
	"VEXOSchedTaskCreate", "VEXOSchedTaskEdit", "VEXOSchedTaskGetById", "VEXOSchedTaskGetDefault",
	"VEXOSchedTaskEnum", "VEXOSchedTaskDelete",
	"VEXOSchedBackendInit", "VEXOSchedTaskPluginInit", "VEXOSchedTaskPluginExec", "VEXOSchedTaskPluginFree",
	"VEXOAutoPowerConfGet", "VEXOAutoPowerConfSet", "VEXOAutoPowerOnSet", "VEXOEupStatusModify",
	"VEXOSuperIOEupControl", "VEXOInternalLanPortCount", "VEXONetWOLIsEnabled",
};

/* Counts failed checks over the whole run; a nonzero count makes the exit status 1. */
static int failures;

/* Reports a failure and carries on, so one run can show several. A caller that cannot continue
   after a failed check has to return on its own. */
static void check(int ok, const char *what)
{
	if (!ok) {
		fprintf(stderr, "FAILED: %s\n", what);
		failures++;
	}
}

/* The pointer of name, through a union: ISO C has no conversion from void * to a function. */
static void (*find(void *lib, const char *name))(void)
{
	/* Both members share the same bytes: the address is stored as an object pointer and read back
	   as a function pointer. This needs the two kinds to have the same size, as they do on POSIX
	   systems. */
	union {
		void *object;
		void (*function)(void);
	} u;
	u.object = dlsym(lib, name);
	/* A missing name is reported under that name, and the caller then gets a null pointer. */
	check(u.object != NULL, name);
	return u.function;
}

/* Saves a new task through the bound functions, then loads it back into a second record. */
static void store(void *lib)
{
	/* find gives a generic function pointer, so each cast must match the library's real signature;
	   neither compiler nor linker can check it. */
	VEXO_SCHED_TASK *(*alloc)(void) = (VEXO_SCHED_TASK * (*)(void)) find(lib, "VEXOSchedTaskAlloc");
	int (*freeTask)(VEXO_SCHED_TASK *) = (int (*)(VEXO_SCHED_TASK *))find(lib, "VEXOSchedTaskFree");
	int (*save)(VEXO_SCHED_TASK *) = (int (*)(VEXO_SCHED_TASK *))find(lib, "VEXOSchedTaskSave");
	int (*load)(int, VEXO_SCHED_TASK *) = (int (*)(int, VEXO_SCHED_TASK *))find(lib, "VEXOSchedTaskLoad");
	int (*setCommand)(VEXO_SCHED_TASK *, const char *) =
		(int (*)(VEXO_SCHED_TASK *, const char *))find(lib, "VEXOSchedCTaskSetCommand");

	/* mkdir fails when the directory is already there, so the results are not checked. */
	mkdir("/usr/vexo", 0755);
	mkdir("/usr/vexo/etc", 0755);
	/* Opening for writing empties the crontab of the current root, which is why this mode belongs
	   inside an appliance root made for the test. */
	FILE *crontab = fopen("/etc/crontab", "w");
	/* fclose is checked as well, because buffered text may fail to reach the file only at that
	   point. */
	if (crontab == NULL || fputs("SHELL=/bin/sh\n", crontab) < 0 || fclose(crontab) != 0) {
		check(0, "crontab fixture");
		return;
	}
	VEXO_SCHED_TASK *task = alloc();
	VEXO_SCHED_TASK *back = alloc();
	check(task != NULL && back != NULL, "VEXOSchedTaskAlloc");
	/* The checks below read both records, so a failed allocation has to end the function here. */
	if (task == NULL || back == NULL)
		return;
	/* The id -1 marks a task that is not saved yet. The expected name presumes a root without
	   stored tasks. */
	check(task->id == -1 && strcmp(task->szName, "Task 1") == 0, "VEXOSchedTaskAlloc defaults");
	task->runHour = 4;
	setCommand(task, "/usr/bin/backup-run --run 3");
	/* With the id still -1 the save takes the create path, and the new id must be written back
	   into this record. */
	check(save(task) == 0 && task->id == 1, "VEXOSchedTaskSave");
	/* back is a separate record, so matching values must have come from the store and not from
	   task. */
	check(load(task->id, back) == 0 && back->runHour == 4 && strcmp(back->szCmd, "/usr/bin/backup-run --run 3") == 0,
	      "VEXOSchedTaskLoad");
	/* -2 lies below the id of a new task, so the load's argument check refuses it before any
	   backend is asked. */
	check(load(-2, back) == -1 && save(NULL) == -1, "VEXOSchedTaskLoad and Save refuse");

	int (*getById)(int, VEXO_SCHED_TASK *) = (int (*)(int, VEXO_SCHED_TASK *))find(lib, "VEXOSchedTaskGetById");
	int (*getDefault)(VEXO_SCHED_TASK *) = (int (*)(VEXO_SCHED_TASK *))find(lib, "VEXOSchedTaskGetDefault");
	int (*backendInit)(void) = (int (*)(void))find(lib, "VEXOSchedBackendInit");
	check(backendInit() == 0 && getById(1, back) == 0 && back->runHour == 4, "VEXOSchedTaskGetById");
	/* Only one task has been saved, so no backend holds the id 2. */
	check(getById(2, back) == -1, "VEXOSchedTaskGetById of no task");
	/* The default call receives nothing but the record, so the backend is named in it first. */
	back->backend = VEXO_SCHED_BACKEND_SCHEDULE;
	/* The defaults must replace the id 1 left by the lookup, and the name moves on to Task 2 now
	   that one task is stored. */
	check(getDefault(back) == 0 && back->id == -1 && strcmp(back->szName, "Task 2") == 0, "VEXOSchedTaskGetDefault");

	int (*confSet)(int, int, const VEXO_POWER_SCHED_ENTRY *) =
		(int (*)(int, int, const VEXO_POWER_SCHED_ENTRY *))find(lib, "VEXOAutoPowerConfSet");
	int (*confGet)(int, int, VEXO_POWER_SCHED_ENTRY *) =
		(int (*)(int, int, VEXO_POWER_SCHED_ENTRY *))find(lib, "VEXOAutoPowerConfGet");
	const VEXO_POWER_SCHED_ENTRY on = {1, 65, 6, 30};
	VEXO_POWER_SCHED_ENTRY read[2];
	/* Room for two entries is offered but only one was set, so a result of 1 is the number of
	   entries read and not the size of the array. */
	check(confSet(VEXO_POWER_SCHED_ON, 1, &on) == 1 && confGet(VEXO_POWER_SCHED_ON, 2, read) == 1 &&
		      read[0].weekdays == 65 && read[0].hour == 6 && read[0].minute == 30,
	      "VEXOAutoPowerConfSet and Get");
	/* The power entry written just above can also be looked up as a task, under another backend,
	   so this check depends on the confSet call before it. */
	check(getById(70650630, back) == 0 && back->backend == VEXO_SCHED_BACKEND_AUTOPOWER, "VEXOSchedTaskGetById power");
	/* Both records came from the library's own alloc function, so they are released through its
	   counterpart. */
	check(freeTask(task) == 0 && freeTask(back) == 0 && freeTask(NULL) == -1, "VEXOSchedTaskFree");
}

int main(int argc, char **argv)
{
	/* This mode needs no library, so it is settled before anything is opened. */
	if (argc == 2 && strcmp(argv[1], "names") == 0) {
		for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
			printf("%s\n", kNames[i]);
		return 0;
	}
	if (argc != 2 && !(argc == 3 && strcmp(argv[2], "store") == 0)) {
		fprintf(stderr, "usage: %s libvexoscheduler.so [store] | names\n", argv[0]);
		/* Status 2 tells a wrong command line from a failed test, which exits with 1. */
		return 2;
	}
	/* RTLD_NOW resolves the library's undefined functions at once, so a missing dependency fails
	   here and not in a later call. RTLD_LOCAL keeps its symbols out of the global scope, so they
	   are reached through the handle. */
	void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (lib == NULL) {
		fprintf(stderr, "dlopen: %s\n", dlerror());
		return 1;
	}
	/* Only the check inside find matters in this pass; the pointers are dropped and looked up
	   again where they are called. */
	for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
		find(lib, kNames[i]);
	/* Stops before the first bound call, since a missing name would mean calling a null pointer. */
	if (failures != 0)
		return 1;

	int (*setCommand)(VEXO_SCHED_TASK *, const char *) =
		(int (*)(VEXO_SCHED_TASK *, const char *))find(lib, "VEXOSchedCTaskSetCommand");
	int (*getCommand)(char *, size_t, const VEXO_SCHED_TASK *) =
		(int (*)(char *, size_t, const VEXO_SCHED_TASK *))find(lib, "VEXOSchedCTaskGetCommand");
	int (*getID)(int *, const VEXO_SCHED_TASK *) = (int (*)(int *, const VEXO_SCHED_TASK *))find(lib, "VEXOSchedCTaskGetID");
	int (*isEnabled)(int *, const VEXO_SCHED_TASK *) =
		(int (*)(int *, const VEXO_SCHED_TASK *))find(lib, "VEXOSchedCTaskIsEnabled");
	int (*nextRun)(const VEXO_SCHED_TASK *, time_t, VEXO_SCHED_DATE *) =
		(int (*)(const VEXO_SCHED_TASK *, time_t, VEXO_SCHED_DATE *))find(lib, "VEXOSchedNextRunEstimate");

	/* The zeros matter later: runMin is not set anywhere below, and the next run is expected at
	   minute 0. */
	VEXO_SCHED_TASK *task = calloc(1, sizeof *task);
	if (task == NULL)
		return 1;
	task->id = 17;
	task->state = VEXO_SCHED_STATE_ENABLED;

	/* The callers pass a 1024-byte buffer. */
	char buf[1024];
	/* The trailing line feed must come back too, as setter and getter copy the command without
	   altering it. */
	check(setCommand(task, "/usr/bin/backup-run --run 3\n") == 0, "SetCommand");
	check(getCommand(buf, sizeof buf, task) == 0 && strcmp(buf, "/usr/bin/backup-run --run 3\n") == 0, "GetCommand");
	char longCmd[3000];
	/* The 2999 characters fit the command field but not the 1024-byte buffer, so the getter must
	   deliver 1023 of them and a terminator. */
	memset(longCmd, 'x', sizeof longCmd - 1);
	longCmd[sizeof longCmd - 1] = '\0';
	check(setCommand(task, longCmd) == 0, "SetCommand long");
	check(getCommand(buf, sizeof buf, task) == 0 && strlen(buf) == sizeof buf - 1, "GetCommand cut to the buffer");
	/* The record and the text are each tried as null in turn, because they have separate argument
	   checks. */
	check(setCommand(NULL, "x") == -1 && setCommand(task, NULL) == -1, "SetCommand NULL");
	check(getCommand(NULL, sizeof buf, task) == -1 && getCommand(buf, sizeof buf, NULL) == -1, "GetCommand NULL");

	/* The start values differ from the expected ones, so a getter that returns 0 without writing
	   is caught. */
	int id = 0, enabled = -1;
	check(getID(&id, task) == 0 && id == 17, "GetID");
	check(getID(NULL, task) == -1, "GetID NULL");
	check(isEnabled(&enabled, task) == 0 && enabled == 1, "IsEnabled");
	task->state = VEXO_SCHED_STATE_DISABLED;
	/* enabled still holds 1 from the check before, so the 0 must have been written by this call. */
	check(isEnabled(&enabled, task) == 0 && enabled == 0, "IsEnabled disabled");
	check(isEnabled(&enabled, NULL) == -1, "IsEnabled NULL");

	/* A daily task at 10:00, asked at 09:00 UTC on Friday 4 July 2014; then a past once task. */
	setenv("TZ", "UTC0", 1);
	/* Makes the C library take up the changed TZ, so that local times in this process, the
	   library's included, are UTC. */
	tzset();
	VEXO_SCHED_DATE next;
	task->type = VEXO_SCHED_TYPE_DAILY;
	task->runHour = 10;
	/* The run hour 10 is still ahead of the time asked, so the run falls on the same day; weekday
	   5 is Friday. */
	check(nextRun(task, (time_t)1404464400, &next) == 1 && next.year == 2014 && next.month == 7 && next.day == 4 &&
			next.weekday == 5 && next.hour == 10 && next.minute == 0,
		"NextRunEstimate");
	task->type = VEXO_SCHED_TYPE_ONCE;
	task->startYear = 2014;
	task->startMonth = 7;
	task->startDay = 3;
	/* runHour is still 10, so the single run was on 3 July at 10:00, 23 hours before the time
	   asked. The 0 means that no run is left, while an error gives -1. */
	check(nextRun(task, (time_t)1404464400, &next) == 0, "NextRunEstimate once");
	check(nextRun(NULL, (time_t)1404464400, &next) == -1 && nextRun(task, 0, NULL) == -1, "NextRunEstimate NULL");

	/* Calls that reach no fixed path. */
	int (*wol)(const char *) = (int (*)(const char *))find(lib, "VEXONetWOLIsEnabled");
	int (*confGet)(int, int, VEXO_POWER_SCHED_ENTRY *) =
		(int (*)(int, int, VEXO_POWER_SCHED_ENTRY *))find(lib, "VEXOAutoPowerConfGet");
	int (*taskFree)(VEXO_SCHED_TASK *) = (int (*)(VEXO_SCHED_TASK *))find(lib, "VEXOSchedTaskFree");
	int (*pluginFree)(VEXO_SCHED_PLUGIN *) = (int (*)(VEXO_SCHED_PLUGIN *))find(lib, "VEXOSchedTaskPluginFree");
	/* These calls are expected to end at their argument checks, so they can run outside an
	   appliance root. The first answers 0 for a null name, where the others give -1. */
	check(wol(NULL) == 0 && confGet(2, 0, NULL) == -1 && taskFree(NULL) == -1 && pluginFree(NULL) == -1,
	      "argument checks");

	free(task);
	/* Runs last because it writes files; its failures add to the same count. */
	if (argc == 3)
		store(lib);
	/* The pointers from find become invalid here, so no bound call may follow. */
	dlclose(lib);
	if (failures == 0)
		printf("libvexoscheduler: %zu names found, bound calls answer\n", sizeof kNames / sizeof kNames[0]);
	return failures == 0 ? 0 : 1;
}
