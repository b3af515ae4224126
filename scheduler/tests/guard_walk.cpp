// No exception leaves the scheduler library through its C interface: every exported function
// has a row, and each sample call, with its first, second, ... allocation failing, returns its
// failure value with the no-memory error (or succeeds) instead of ending the process. The library
// is the shared one the scheduler's callers load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "testkit/alloc_walk_tests.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"
#include "vexoscheduler/power.h"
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
// A task stored in the crontab backend (id 1), one of a backend that cannot create, and a
// plug-in run prepared for an event without plug-ins.
VEXO_SCHED_TASK *g_stored;
VEXO_SCHED_TASK *g_nowhere;
VEXO_SCHED_PLUGIN g_plugin;

void release_fixture()
{
	if (g_task != nullptr)
		std::free(g_task->link);
	std::free(g_task);
	std::free(g_read);
	VLIBCSzHashFree(g_pairs);
	VLIBCSzHashFree(g_written);
	VEXOSchedTaskPluginFree(&g_plugin);
	std::free(g_stored);
	std::free(g_nowhere);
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

	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	testkit::write_file("/etc/crontab", "SHELL=/bin/sh\n0\t3\t*\t*\t*\troot\t/usr/bin/walk-job\n");
	g_stored = VEXOSchedTaskAlloc();
	std::memcpy(g_stored, g_task, sizeof *g_stored);
	g_stored->link = nullptr;
	g_stored->id = VEXO_SCHED_TASK_ID_NEW;
	g_stored->backend = VEXO_SCHED_BACKEND_SCHEDULE;
	VEXOSchedTaskSave(g_stored);
	g_nowhere = VEXOSchedTaskAlloc();
	g_nowhere->backend = -5;
	testkit::write_file("/etc/power_sched.conf", "[Power On schedule]\n16910085\n[Power Off schedule]\n25105935\n");
	::mkdir("/etc.defaults", 0755);
	testkit::write_file("/etc.defaults/vexoinfo.conf", "support_wol=\"yes\"\nmaxlanport=\"2\"\n");
	testkit::write_file("/etc/vexoinfo.conf", "eth0_wol_options=\"d\"\n");
	testkit::write_file("/dev/vexobios", "");
	testkit::kemu_configure("bios /dev/vexobios eup=1\n");
	VEXOSchedTaskPluginInit(&g_plugin, "walk_event", g_stored, g_task);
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
		// backend.h
		{"VEXOSchedTaskAlloc", [] {
			 VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
			 std::free(t);
			 return t == nullptr;
		 }},
		{"VEXOSchedTaskFree", {}}, // frees only
		{"VEXOSchedTaskLoad", [] { return VEXOSchedTaskLoad(1, g_read) == -1; }},
		{"VEXOSchedTaskGetById", [] { return VEXOSchedTaskGetById(1, g_read) == -1; }},
		{"VEXOSchedTaskEnum", [] {
			 VEXO_SCHED_TASK *list = nullptr;
			 const int n = VEXOSchedTaskEnum(&list, nullptr);
			 VEXOSchedTaskListFree(&list);
			 return n == -1;
		 }},
		{"VEXOSchedTaskDelete", [] { return VEXOSchedTaskDelete(999) == -1; }},
		{"VEXOSchedTaskGetDefault", [] {
			 g_read->backend = VEXO_SCHED_BACKEND_SCHEDULE;
			 return VEXOSchedTaskGetDefault(g_read) == -1;
		 }},
		// Editing runs the plug-in runner, which keeps the caller's error state, and a create no
		// backend can do always fails: for these the walk checks that nothing escapes or dies.
		{"VEXOSchedTaskSave", [] { VEXOSchedTaskSave(g_stored); return false; }},
		{"VEXOSchedTaskEdit", [] { VEXOSchedTaskEdit(g_stored); return false; }},
		{"VEXOSchedTaskCreate", [] { VEXOSchedTaskCreate(g_nowhere); return false; }},
		{"VEXOSchedTaskPluginInit", [] {
			 VEXO_SCHED_PLUGIN p;
			 if (VEXOSchedTaskPluginInit(&p, "walk_event", nullptr, g_stored) == 0)
				 VEXOSchedTaskPluginFree(&p);
			 return false;
		 }},
		{"VEXOSchedTaskPluginExec", [] { VEXOSchedTaskPluginExec(SDK_PLUGIN_PRE, &g_plugin); return false; }},
		{"VEXOSchedTaskPluginFree", {}}, // releases the plug-in set only
		{"VEXOSchedBackendInit", {}},     // fills a table of the process
		// power.h
		{"VEXOAutoPowerConfGet", [] { VEXO_POWER_SCHED_ENTRY e[4]; return VEXOAutoPowerConfGet(VEXO_POWER_SCHED_OFF, 4, e) == -1; }},
		{"VEXOAutoPowerConfSet", [] {
			 const VEXO_POWER_SCHED_ENTRY e[2] = {{1, 127, 22, 15}, {0, 2, 7, 5}};
			 return VEXOAutoPowerConfSet(VEXO_POWER_SCHED_ON, 2, e) == -1;
		 }},
		{"VEXOAutoPowerOnSet", [] { return VEXOAutoPowerOnSet() == -1; }},
		{"VEXOEupStatusModify", [] { return VEXOEupStatusModify() == -1; }},
		{"VEXOSuperIOEupControl", {}}, // requests of the device only
		{"VEXOInternalLanPortCount", [] { return VEXOInternalLanPortCount() == -1; }},
		{"VEXONetWOLIsEnabled", [] { VEXONetWOLIsEnabled("eth0"); return false; }}, // 0 is also an answer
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
