// No exception leaves the scheduler library through its C interface: every exported function
// has a row, and each sample call, with its first, second, ... allocation failing, returns its
// failure value with the no-memory error (or succeeds) instead of ending the process. The library
// is the shared one the scheduler's callers load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "testkit/alloc_walk_tests.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"
#include "vexoscheduler/task.h"

namespace vexo::test::sched {

namespace {

using testkit::alloc_walk::Sample;

const char *const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Made before any allocation fails: two weekly tasks with texts longer than a short string
// holds, and the pairs of the first.
VEXO_SCHED_TASK *g_task;
VLIBSZHASH *g_pairs;
// What the calls fill.
VEXO_SCHED_TASK *g_read;
VLIBSZHASH *g_written;

void release_fixture()
{
	if (g_task != nullptr)
		std::free(g_task->link);
	std::free(g_task);
	std::free(g_read);
	VLIBCSzHashFree(g_pairs);
	VLIBCSzHashFree(g_written);
}

VEXO_SCHED_TASK *weekly_task(int id, const char *name)
{
	auto *t = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	VEXOSchedCTaskSetID(t, id);
	VEXOSchedCTaskSetName(t, name);
	VEXOSchedCTaskSetTypeWeekly(t);
	VEXOSchedCTaskSetEnabled(t, 1);
	VEXOSchedCTaskSetWeek(t, "0110010");
	VEXOSchedCTaskSetStartYear(t, 2024);
	VEXOSchedCTaskSetStartMonth(t, 3);
	VEXOSchedCTaskSetStartDay(t, 1);
	VEXOSchedCTaskSetRunHour(t, 2);
	VEXOSchedCTaskSetRepeatHour(t, 3);
	VEXOSchedCTaskSetLastWorkHour(t, 20);
	VEXOSchedCTaskSetApp(t, "VEXO.QRT.TaskScheduler.UserDefined");
	VEXOSchedCTaskSetAppName(t, "a user-defined script of some length");
	VEXOSchedCTaskSetAction(t, "run the script that cleans the recycle bins");
	VEXOSchedCTaskSetCommand(t, "/usr/local/bin/clean-recycle-bins --all-volumes\n--quiet");
	return t;
}

void lay_fixture()
{
	std::atexit(release_fixture);
	g_task = weekly_task(7, "a task whose name is longer than a short string");
	g_task->link = weekly_task(3, "another task with a long enough name");
	g_pairs = VLIBCSzHashAlloc(0);
	VEXOSchedTaskToHash(&g_pairs, g_task);
	g_read = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	g_written = VLIBCSzHashAlloc(0);
}

// The field accessors store or copy one field of the record.
const char *const kAccessors[] = {
	"GetAction", "GetApp", "GetAppArgs", "GetAppName", "GetBackend", "GetCanDeleteFromUI",
	"GetCanEditFromUI", "GetCanEditName", "GetCanEditOwner", "GetCanRunAppSameTime", "GetCanRunFromUI",
	"GetCanRunTaskSameTime", "GetCommand", "GetEditDialog", "GetEditForm", "GetID", "GetLastWorkHour",
	"GetListable", "GetName", "GetNextTriggerTime", "GetOwner", "GetRepeatHour", "GetRunHour", "GetRunMin",
	"GetSimpleEditForm", "GetStartDay", "GetStartMonth", "GetStartYear", "GetWeek", "IsEnabled", "IsNew",
	"IsTypeDaily", "IsTypeMonthly", "IsTypeOnce", "IsTypeWeekly", "IsTypeYearly",
	"SetAction", "SetApp", "SetAppArgs", "SetAppName", "SetBackend", "SetCanDeleteFromUI",
	"SetCanEditFromUI", "SetCanEditName", "SetCanEditOwner", "SetCanRunAppSameTime", "SetCanRunFromUI",
	"SetCanRunTaskSameTime", "SetCommand", "SetEditDialog", "SetEditForm", "SetEnabled", "SetID",
	"SetLastWorkHour", "SetListable", "SetName", "SetOwner", "SetRepeatHour", "SetRunHour", "SetRunMin",
	"SetSimpleEditForm", "SetStartDay", "SetStartMonth", "SetStartYear", "SetTypeDaily", "SetTypeMonthly",
	"SetTypeOnce", "SetTypeWeekly", "SetTypeYearly", "SetWeek",
};

// One row per exported function.
std::vector<Sample> table()
{
	std::vector<Sample> rows = {
		// date.h
		{"VEXOSchedNextRunEstimate", [] { VEXO_SCHED_DATE d; return VEXOSchedNextRunEstimate(g_task, std::time(nullptr), &d) == -1; }},
		{"VEXOSchedTaskNextTriggerTimeUpdate", [] { return VEXOSchedTaskNextTriggerTimeUpdate(g_task) == -1; }},
		{"VEXOSchedDateFromTime", [] { VEXO_SCHED_DATE d; return VEXOSchedDateFromTime(std::time(nullptr), &d) == -1; }},
		{"VEXOSchedDateNormalize", [] { VEXO_SCHED_DATE d{}; d.year = 2024; d.month = 14; d.day = 40; return VEXOSchedDateNormalize(&d) == -1; }},
		{"VEXOSchedDateCompare", {}}, // compares two records
		{"VEXOSchedDateParse", [] { VEXO_SCHED_DATE d; return VEXOSchedDateParse("2024/3/17", &d) == -1; }},
		{"VEXOSchedTimeParse", [] { VEXO_SCHED_DATE d; return VEXOSchedTimeParse("23:45", &d) == -1; }},
		{"VEXOSchedWeekToNames", {}}, // into its own buffer
		{"VEXOSchedNamesToWeek", [] { return VEXOSchedNamesToWeek("Monday,Wednesday,Saturday", kDays, 7) == nullptr; }},
		{"VEXOSchedRandomSeed", {}}, // srand
		// list.h
		{"VEXOSchedTaskListFree", {}}, // frees only
		{"VEXOSchedTaskListSort", [] { return VEXOSchedTaskListSort(&g_task, "name", 1) == -1; }},
		// parm.h
		{"VEXOSchedEnumNameGet", {}},  // a table lookup
		{"VEXOSchedEnumValueGet", {}}, // a table lookup
		{"VEXOSchedTaskToHash", [] { return VEXOSchedTaskToHash(&g_written, g_task) == -1; }},
		{"VEXOSchedTaskFromHash", [] { return VEXOSchedTaskFromHash(g_read, g_pairs) == -1; }},
	};
	for (const char *name : kAccessors)
		rows.push_back({std::string("VEXOSchedCTask") + name, {}});
	return rows;
}

const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

TESTKIT_ALLOC_WALK_TESTS(SchedGuard, SCHEDULER_LIBRARY, table, lay_fixture, kError);

} // namespace

} // namespace vexo::test::sched
