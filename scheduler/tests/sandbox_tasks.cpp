// Tasks of the crontab backend end to end, each case in a fresh appliance root: the task
// operations on the task files, the crontab lines byte for byte beside the other writers' lines,
// injected failures, the cron daemon's signal, the task plug-ins and running a task.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "backends.h"
#include "sched_test.hpp"
#include "testkit/accounts.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexosdk/schedule.h"

namespace vexo::test::sched {

namespace {

using testkit::read_file;
using testkit::write_file;
using Lines = std::vector<std::string>;

// The persistent file and the working copy below are two separate files. A successful save or
// delete must leave the same text in both, which expect_task_files_equal() checks.
const char kTaskFile[] = "/usr/vexo/etc/scheduled_tasks";
const char kWorkCopy[] = "/tmp/scheduled_tasks";
const char kCrontab[] = "/etc/crontab";

// The system's lines, a job line of the SDK's crontab jobs, a stale line of ours and a last line
// without its line feed: only ours may change.
const std::string kOthers = "# system table\nSHELL=/bin/sh\n"
			    "0\t3\t*\t*\t*\troot\t/usr/vexo/bin/vexo_poweroff_feasible_check\n";
// No test creates a task 99, so the first successful rewrite must drop this line. It stands
// between foreign lines, so the removal has to join what is before and after it without loss.
const std::string kStale = "1\t1\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=99\n";
// Without a line feed here, a line appended directly would run into this job. A rewrite therefore
// has to add the missing line feed first, and crontab_with() expects exactly that one.
const std::string kLastLine = "30\t4\t*\t*\t0,6\troot\t/usr/bin/weekend-job";

// Can be called again within a test, because mkdir on an existing folder changes nothing and its
// result is not looked at. It resets the crontab but leaves the task files, so a loop that needs
// those gone has to unlink them itself.
void lay_appliance()
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	// Mode 0640 and group 5 differ from what a newly created root file would normally get. A
	// rewrite that replaces the file without carrying over its mode and owner is thus noticed by
	// stat_of().
	write_file(kCrontab, kOthers + kStale + kLastLine, 0640);
	::chown(kCrontab, 0, 5);
}

struct Stat {
	mode_t mode;
	uid_t uid;
	gid_t gid;
	bool operator==(const Stat &) const = default;
};
Stat stat_of(const char *path)
{
	// Zeroed first, so a failed stat yields mode 0 and cannot match an expected 0640.
	struct stat st{};
	::stat(path, &st);
	// The mask keeps the permission, set-id and sticky bits and drops the file type, so that the
	// result compares with a plain octal mode.
	return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

// The crontab's own lines after a rewrite with the given lines of ours.
std::string crontab_with(const std::string &ours)
{
	// The given lines must bring their own line feeds. With none given, the result ends without a
	// line feed, as the laid file does, so a test that removes all tasks after a rewrite has to
	// append "\n" itself.
	return kOthers + kLastLine + (ours.empty() ? "" : "\n" + ours);
}

std::string runner(int id)
{
	// Starts at the user column: the caller puts the five time fields and a tab before it and a
	// line feed after it.
	return "root\t/tmp/vexoschedtask --run id=" + std::to_string(id);
}

// A task of the defaults, named, with fields set by fill.
template <class Fill>
TaskPtr new_task(const char *name, Fill fill)
{
	TaskPtr t(VEXOSchedTaskAlloc());
	EXPECT_NE(t, nullptr);
	// A gtest ASSERT cannot be used in a function that returns a value, so the null case is left
	// by hand before the setters use the record.
	if (!t)
		return t;
	VEXOSchedCTaskSetName(t.get(), name);
	VEXOSchedCTaskSetCommand(t.get(), "/bin/true");
	// Runs after the name and command are set, so a test can replace these defaults too, as the
	// carriage return test does with the command.
	fill(*t);
	return t;
}

int save_new(const char *name, int runHour = 1)
{
	// The minute keeps its default of 0, so save_new("x", 4) leads to a crontab line starting
	// "0\t4".
	auto t = new_task(name, [&](VEXO_SCHED_TASK &x) { x.runHour = static_cast<uint32_t>(runHour); });
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), 0) << name;
	// The save writes the id it chose back into the record, which held -1 until then.
	return t->id;
}

// Saves a new task with the failure rule in force.
int save_failing(const char *rule)
{
	auto t = new_task("lost", [](VEXO_SCHED_TASK &) {});
	// The rule goes in after the allocation, so it can hit nothing but the save. It is cleared
	// before returning, or it could also fail the reads with which the test checks the files
	// afterwards.
	testkit::kemu_configure(rule);
	const int rc = VEXOSchedTaskSave(t.get());
	testkit::kemu_configure("");
	return rc;
}

// Both task files hold the same text.
void expect_task_files_equal()
{
	EXPECT_EQ(read_file(kTaskFile), read_file(kWorkCopy));
}

// The result includes "." and "..", and is empty when the folder cannot be opened.
std::vector<std::string> entries(const char *dir)
{
	std::vector<std::string> out;
	if (DIR *d = ::opendir(dir)) {
		while (const dirent *e = ::readdir(d))
			out.push_back(e->d_name);
		::closedir(d);
	}
	return out;
}

// No temporary of a rewrite or an edit copy stays behind.
void expect_no_temporaries()
{
	// The dot at the end of "crontab." and "scheduled_tasks." matters: the real files have no such
	// dot and pass, while a temporary named after them with a suffix is caught.
	for (const char *dir : {"/etc", "/tmp", "/usr/vexo/etc"})
		for (const auto &name : entries(dir))
			EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find("crontab.") == std::string::npos &&
				    name.find("scheduled_tasks.") == std::string::npos)
				<< dir << "/" << name;
}

TEST(TaskOps, SaveCreatesEditsAndLoadsBack)
{
	lay_appliance();
	TaskPtr t(VEXOSchedTaskAlloc());
	ASSERT_NE(t, nullptr);
	// Id -1 marks a record not saved yet. "Task 1" is a name made from the id that would come
	// next, and the missing working copy below shows that allocating reserves nothing on disk.
	EXPECT_EQ(t->id, -1);
	EXPECT_EQ(t->backend, VEXO_SCHED_BACKEND_SCHEDULE);
	EXPECT_STREQ(t->szName, "Task 1");
	EXPECT_EQ(t->state, VEXO_SCHED_STATE_ENABLED);
	EXPECT_EQ(t->type, VEXO_SCHED_TYPE_DAILY);
	EXPECT_FALSE(testkit::exists(kWorkCopy));

	VEXOSchedCTaskSetName(t.get(), "");
	VEXOSchedCTaskSetRunHour(t.get(), 9);
	VEXOSchedCTaskSetRunMin(t.get(), 5);
	VEXOSchedCTaskSetOwner(t.get(), 1027);
	// The line feed inside the command must survive storage in a line-based file; the load below
	// expects it back unchanged.
	VEXOSchedCTaskSetCommand(t.get(), "/usr/bin/backup --all\necho done");
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
	EXPECT_EQ(t->id, 1);
	EXPECT_STREQ(t->szName, "Task 1") << "an empty name is the id's";
	expect_task_files_equal();
	EXPECT_EQ(read_file(kCrontab), crontab_with("5\t9\t*\t*\t*\t" + runner(1) + "\n"));
	EXPECT_EQ(stat_of(kCrontab), (Stat{0640, 0, 5}));

	auto back = zeroed_task();
	// A backend number that does not exist, put there to prove that the load overwrites the field
	// instead of leaving what the caller had.
	back->backend = -7;
	ASSERT_EQ(VEXOSchedTaskLoad(1, back.get()), 0);
	EXPECT_EQ(back->backend, VEXO_SCHED_BACKEND_SCHEDULE);
	EXPECT_EQ(back->owner, 1027u);
	EXPECT_STREQ(back->szCmd, "/usr/bin/backup --all\necho done");
	EXPECT_STREQ(back->szName, "Task 1");

	// A job of the SDK's crontab jobs added after ours keeps its place; ours move to the end.
	VEXOSCHEDULE job{127, 2, 0, 2, 10, 0, "/usr/bin/sdk-job"};
	ASSERT_EQ(VEXOScheduleSetNoHup(&job, 1), 0);
	VEXOSchedCTaskSetName(back.get(), "nightly");
	VEXOSchedCTaskSetRepeatHour(back.get(), 3);
	VEXOSchedCTaskSetLastWorkHour(back.get(), 17);
	ASSERT_EQ(VEXOSchedTaskSave(back.get()), 0);
	// The record came from a load and carries id 1, so this save is an edit and must not take a
	// new id.
	EXPECT_EQ(back->id, 1);
	expect_task_files_equal();
	// Starting at 9 and stepping by 3 up to 17 gives 9, 12 and 15; the next step, 18, is past the
	// last hour.
	EXPECT_EQ(read_file(kCrontab), crontab_with("10\t2\t*\t*\t*\troot\t/usr/bin/sdk-job\n5\t9,12,15\t*\t*\t*\t" +
						    runner(1) + "\n"));
	auto again = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskGetById(1, again.get()), 0);
	EXPECT_STREQ(again->szName, "nightly");
	EXPECT_EQ(again->lastWorkHour, 17u);
	expect_no_temporaries();
}

// Text pasted from CRLF lines: each line break is a space in the task file, and the command
// comes back with its own.
TEST(TaskOps, TextWithCarriageReturnsIsSavedOnOneLine)
{
	lay_appliance();
	// Each character is replaced on its own: "\r\n" becomes two spaces and a lone "\r" one. The
	// command is the exception and keeps its bytes, although the task file as a whole may not
	// contain a raw carriage return.
	auto t = new_task("nightly\r\ncopy", [](VEXO_SCHED_TASK &x) {
		VEXOSchedCTaskSetAppArgs(&x, "--from\r/volume1");
		VEXOSchedCTaskSetAction(&x, "copy\r\nnow");
		VEXOSchedCTaskSetCommand(&x, "echo a\r\necho b\r\n");
	});
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0) << std::hex << VLIBCErrGet();
	expect_task_files_equal();
	EXPECT_EQ(read_file(kTaskFile).find('\r'), std::string::npos);
	auto back = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskLoad(t->id, back.get()), 0);
	EXPECT_STREQ(back->szName, "nightly  copy");
	EXPECT_STREQ(back->szAppArgs, "--from /volume1");
	EXPECT_STREQ(back->szAction, "copy  now");
	EXPECT_STREQ(back->szCmd, "echo a\r\necho b\r\n");
}

TEST(TaskOps, RefusesWhatNoBackendHolds)
{
	// Capturing starts before the successful save, and the messages are later compared as a whole
	// list, so the test also proves that this save logs nothing.
	lay_appliance();
	testkit::SyslogCapture log("/dev/log");
	const int id = save_new("one");
	auto t = zeroed_task();

	EXPECT_EQ(VEXOSchedTaskLoad(-2, t.get()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VEXOSchedTaskSave(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VEXOSchedTaskFree(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VEXOSchedTaskGetById(77, t.get()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);

	// Id -1 of a backend that does not exist.
	t->backend = -5;
	EXPECT_EQ(VEXOSchedTaskLoad(-1, t.get()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);

	ASSERT_EQ(VEXOSchedTaskLoad(id, t.get()), 0);
	// The loaded record has a real id, so the save takes the edit path, where no backend answers
	// to -7. The crontab is compared to show that the refusal comes before any write.
	t->backend = -7;
	const std::string before = read_file(kCrontab);
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	EXPECT_EQ(read_file(kCrontab), before);

	// The order follows the calls above. The first four refusals log one line each; the last two
	// log two each, one from the inner operation and one from its caller, which makes eight.
	// unlined() lets the comparison ignore source line numbers.
	const Lines msgs = testkit::unlined(log.messages());
	const Lines expected = {
		"task_load.cpp:N Invaild Argument (VEXO_SCHED_TASK_ID_NEW <= id)=[0]\n",
		"task_save.cpp:N Invaild Argument (NULL != task)=[0]\n",
		"task_free.cpp:N Invaild Argument (NULL != task)=[0]\n",
		"task_get_by_id.cpp:N No get_by_id backend is found for task [77] ",
		"task_get_default.cpp:N No get_default backend (-5) is found for task [0] ",
		"task_load.cpp:N get default task failed. [0x2000 task_get_default.cpp:N]",
		"task_edit.cpp:N No edit backend (-7) is found for task [1] ",
		"task_save.cpp:N Set task failed. [1] [0x2000 task_edit.cpp:N]",
	};
	EXPECT_EQ(msgs, expected);
}

TEST(TaskFile, NewIdsFillTheFirstGap)
{
	// Each case starts with tasks 1 to 4 and removes those not in kept. With {2, 3} left, 1 is the
	// first gap although 4 is free too; with {1, 2, 3} left there is no gap, so the id after the
	// highest is used.
	const struct {
		std::vector<int> kept;
		int next;
	} kCases[] = {
		{{1, 2, 4}, 3}, {{2, 3}, 1}, {{1}, 2}, {{}, 1}, {{1, 2, 3}, 4},
	};
	for (auto &c : kCases) {
		lay_appliance();
		::unlink(kWorkCopy);
		::unlink(kTaskFile);
		// Works only because both task files were unlinked above; with tasks left from the
		// previous case the ids would not start at 1 again.
		for (int id = 1; id <= 4; id++)
			ASSERT_EQ(save_new(("t" + std::to_string(id)).c_str()), id);
		for (int id = 1; id <= 4; id++)
			if (std::find(c.kept.begin(), c.kept.end(), id) == c.kept.end()) {
				EXPECT_EQ(vexoschedule_remove(id), 1);
			}
		TaskPtr t(VEXOSchedTaskAlloc());
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(t->szName, "Task " + std::to_string(c.next));
		ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
		EXPECT_EQ(t->id, c.next);
		expect_task_files_equal();
		// The sections stay in file order, a new one at the end.
		VLIBSZLIST *names = VLIBCSzListAlloc(0);
		ASSERT_EQ(VLIBCFileEnumSection(kWorkCopy, &names), static_cast<int>(c.kept.size()) + 1);
		// The position is independent of the number: when 2 and 3 are kept, the new section 1
		// comes after them.
		EXPECT_EQ(names->pszItem[names->nItem - 1], std::to_string(c.next));
		VLIBCSzListFree(names);
	}
}

TEST(TaskFile, ListsInReverseFileOrderThroughTheFilter)
{
	lay_appliance();
	for (const char *name : {"a", "b", "c"})
		save_new(name);
	VEXO_SCHED_TASK *list = nullptr;
	// An empty record of the test's own serves as the head. The walk below therefore starts at its
	// link, and the returned 2 counts the tasks added, not the head.
	VEXO_SCHED_TASK *kept = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	list = kept; // the tasks are appended after what the list holds
	EXPECT_EQ(vexoschedule_list(&list, [](VEXO_SCHED_TASK *t) { return t->id != 2 ? 1 : 0; }), 2);
	std::vector<std::string> names;
	for (VEXO_SCHED_TASK *t = list->link; t != nullptr; t = t->link) {
		names.push_back(t->szName);
		EXPECT_EQ(t->backend, VEXO_SCHED_BACKEND_SCHEDULE);
	}
	// File order is a, b, c; the filter drops id 2, and the rest comes out last first.
	EXPECT_EQ(names, (std::vector<std::string>{"c", "a"}));
	VEXOSchedTaskListFree(&list);
	EXPECT_EQ(vexoschedule_list(nullptr, nullptr), -1);
}

TEST(TaskOps, EnumListsEveryBackendAndDeleteRemovesFromTheOneThatHoldsIt)
{
	lay_appliance();
	for (const char *name : {"a", "b"})
		save_new(name);
	VEXO_SCHED_TASK *list = nullptr;
	EXPECT_EQ(VEXOSchedTaskEnum(&list, [](VEXO_SCHED_TASK *t) { return t->id == 1 ? 1 : 0; }), 1);
	ASSERT_NE(list, nullptr);
	EXPECT_STREQ(list->szName, "a");
	EXPECT_EQ(list->link, nullptr);
	VEXOSchedTaskListFree(&list);

	EXPECT_EQ(VEXOSchedTaskDelete(1), 1);
	// Deleting an id that nobody holds is not an error: the result is the number removed, here 0,
	// while -1 is kept for bad arguments such as the id -1 below.
	EXPECT_EQ(VEXOSchedTaskDelete(1), 0);
	expect_task_files_equal();
	// Task 2 keeps its id after task 1 is gone; remaining tasks are not renumbered.
	EXPECT_EQ(read_file(kCrontab), crontab_with("0\t1\t*\t*\t*\t" + runner(2) + "\n"));
	EXPECT_EQ(VEXOSchedTaskEnum(&list, nullptr), 1);
	ASSERT_NE(list, nullptr);
	EXPECT_STREQ(list->szName, "b");
	VEXOSchedTaskListFree(&list);
	EXPECT_EQ(VEXOSchedTaskDelete(-1), -1);
	EXPECT_EQ(VEXOSchedTaskEnum(nullptr, nullptr), -1);
}

TEST(TaskFile, NextTriggerTimeInTheLocalZone)
{
	lay_appliance();
	::setenv("TZ", "America/New_York", 1);
	::tzset();
	const int id = save_new("daily", 9);
	auto t = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskGetById(id, t.get()), 0);
	// Daily at 09:00 New York time: today when it is not yet 9 there, else tomorrow.
	time_t now = std::time(nullptr);
	struct tm local;
	::localtime_r(&now, &local);
	// At 09:00 or later today's run counts as past, so the expected day moves on by one.
	if (local.tm_hour >= 9) {
		// mktime normalises the day, so January 32 becomes February 1. With tm_isdst at -1 it
		// works out daylight saving for the new day itself; keeping today's flag could shift the
		// time by an hour around a clock change.
		local.tm_mday++;
		local.tm_isdst = -1;
		time_t next = std::mktime(&local);
		::localtime_r(&next, &local);
	}
	char expected[64];
	std::snprintf(expected, sizeof expected, "%04d-%02d-%02d 09:00", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
	EXPECT_STREQ(t->szNextTriggerTime, expected);

	// A once task in the past has no next run.
	t->type = VEXO_SCHED_TYPE_ONCE;
	t->startYear = 2001;
	t->startMonth = 2;
	t->startDay = 3;
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
	ASSERT_EQ(VEXOSchedTaskGetById(id, t.get()), 0);
	EXPECT_STREQ(t->szNextTriggerTime, "N/A");
	::unsetenv("TZ");
}

TEST(Crontab, LinesByteForByteForEveryType)
{
	struct Case {
		const char *what;
		int type, runHour, runMin, repeat, last, year, month, day;
		const char *week;
		const char *fields;
	};
	// Weekday text is read by position from 0, so "0100010" gives 1,5, and positions missing from
	// a short text count as off. Repeats stop at the last hour: 0 plus steps of 7 up to 20 gives
	// 0,7,14. A last hour below the run hour leaves the single run. The year never appears, as a
	// crontab line has no field for it.
	const Case kCases[] = {
		{"daily", VEXO_SCHED_TYPE_DAILY, 9, 5, 0, 0, 0, 0, 0, "1111111", "5\t9\t*\t*\t*"},
		{"repeated", VEXO_SCHED_TYPE_DAILY, 8, 0, 3, 17, 0, 0, 0, "1111111", "0\t8,11,14,17\t*\t*\t*"},
		{"last hour below", VEXO_SCHED_TYPE_DAILY, 8, 0, 3, 5, 0, 0, 0, "1111111", "0\t8\t*\t*\t*"},
		{"last hour between", VEXO_SCHED_TYPE_DAILY, 0, 30, 7, 20, 0, 0, 0, "1111111", "30\t0,7,14\t*\t*\t*"},
		{"weekly", VEXO_SCHED_TYPE_WEEKLY, 2, 15, 0, 0, 0, 0, 0, "0100010", "15\t2\t*\t*\t1,5"},
		{"weekly short text", VEXO_SCHED_TYPE_WEEKLY, 2, 15, 0, 0, 0, 0, 0, "101", "15\t2\t*\t*\t0,2"},
		{"monthly", VEXO_SCHED_TYPE_MONTHLY, 23, 59, 0, 0, 2024, 6, 15, "1111111", "59\t23\t15\t*\t*"},
		{"once", VEXO_SCHED_TYPE_ONCE, 6, 0, 0, 0, 2031, 12, 24, "1111111", "0\t6\t24\t12\t*"},
		{"yearly", VEXO_SCHED_TYPE_YEARLY, 12, 1, 4, 23, 2020, 2, 29, "1111111", "1\t12,16,20\t29\t2\t*"},
	};
	for (const Case &c : kCases) {
		lay_appliance();
		::unlink(kWorkCopy);
		auto t = new_task(c.what, [&](VEXO_SCHED_TASK &x) {
			x.type = c.type;
			x.runHour = static_cast<uint32_t>(c.runHour);
			x.runMin = static_cast<uint32_t>(c.runMin);
			x.repeatHour = static_cast<uint32_t>(c.repeat);
			x.lastWorkHour = static_cast<uint32_t>(c.last);
			x.startYear = static_cast<uint32_t>(c.year);
			x.startMonth = static_cast<uint32_t>(c.month);
			x.startDay = static_cast<uint32_t>(c.day);
			VEXOSchedCTaskSetWeek(&x, c.week);
		});
		ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0) << c.what;
		// Comparing the whole file, not just the task's line, also shows that each case got id 1
		// and that no line of the previous case is left.
		EXPECT_EQ(read_file(kCrontab), crontab_with(std::string(c.fields) + "\t" + runner(1) + "\n")) << c.what;
	}
}

TEST(Crontab, EnabledTasksByIdAndOnlyThem)
{
	lay_appliance();
	save_new("first", 1);
	save_new("second", 2);
	save_new("third", 3);
	EXPECT_EQ(vexoschedule_remove(1), 1);
	save_new("new first", 4); // takes id 1 again, at the end of the file
	auto t = zeroed_task();
	ASSERT_EQ(VEXOSchedTaskLoad(2, t.get()), 0);
	VEXOSchedCTaskSetEnabled(t.get(), 0);
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
	// Task 1 was saved last and stands at the end of the task file, yet its line comes first: the
	// crontab is ordered by id, not by file position. Task 2 is disabled and has no line.
	EXPECT_EQ(read_file(kCrontab), crontab_with("0\t4\t*\t*\t*\t" + runner(1) + "\n" + "0\t3\t*\t*\t*\t" + runner(3) + "\n"));
	ASSERT_EQ(VEXOSchedTaskLoad(2, t.get()), 0) << "a disabled task keeps its section";
	EXPECT_EQ(t->state, VEXO_SCHED_STATE_DISABLED);

	// An id without a section: nothing changes, not even the crontab's inode.
	struct stat before, after;
	::stat(kCrontab, &before);
	const std::string tasks = read_file(kTaskFile);
	EXPECT_EQ(vexoschedule_remove(42), 0);
	::stat(kCrontab, &after);
	// A rewrite by rename gives the file a new inode even when the text is the same, so equal
	// inodes show that no replacement took place.
	EXPECT_EQ(before.st_ino, after.st_ino);
	EXPECT_EQ(read_file(kTaskFile), tasks);

	for (int id : {1, 2, 3})
		EXPECT_EQ(vexoschedule_remove(id), 1);
	EXPECT_EQ(read_file(kCrontab), kOthers + kLastLine + "\n") << "the line feed added once stays";
	EXPECT_EQ(read_file(kCrontab).find("/tmp/vexoschedtask"), std::string::npos);
	expect_task_files_equal();
	expect_no_temporaries();
}

TEST(Crontab, AFailureAtEachStepLeavesItAsItWas)
{
	// The rules follow the steps of a rewrite: open and read the old crontab, then open, write,
	// sync and rename the temporary. The dot ending the later paths selects the temporary instead
	// of the crontab itself.
	const char *const kRules[] = {
		"fail open 1 EACCES path=/etc/crontab\n",        "fail read 1 EIO path=/etc/crontab\n",
		"fail open 1 ENOSPC path=/etc/crontab.\n",       "fail write 1 ENOSPC path=/etc/crontab.\n",
		"fail fsync 1 EIO path=/etc/crontab.\n",         "fail rename 1 EIO path=/etc/crontab.\n",
	};
	testkit::SyslogCapture log("/dev/log");
	for (const char *rule : kRules) {
		lay_appliance();
		// This text still holds the stale line, so dropping it without completing the rewrite
		// would also be noticed.
		const std::string before = read_file(kCrontab);
		EXPECT_EQ(save_failing(rule), -1) << rule;
		EXPECT_EQ(read_file(kCrontab), before) << rule;
		EXPECT_EQ(stat_of(kCrontab), (Stat{0640, 0, 5})) << rule;
		expect_no_temporaries();
	}
	EXPECT_GE(testkit::count_logged(log.messages(), "vexoschedule.cpp:N sync task list failed. [0x2800 vexoschedule.cpp:N]"), 1);
}

TEST(TaskFile, AFailedReplacementKeepsBothFiles)
{
	lay_appliance();
	save_new("kept");
	const std::string tasks = read_file(kTaskFile);
	const std::string crontab = read_file(kCrontab);
	// The first two rules hit the replacement of the persistent file, the third the temporary for
	// the working copy. In each case neither file may move ahead of the other, and the crontab
	// must not name a task they do not hold.
	for (const char *rule : {"fail rename 1 EIO path=/usr/vexo/etc/scheduled_tasks.\n",
				 "fail write 1 ENOSPC path=/usr/vexo/etc/scheduled_tasks.\n",
				 "fail open 1 ENOSPC path=/tmp/scheduled_tasks.tmp.\n"}) {
		EXPECT_EQ(save_failing(rule), -1) << rule;
		EXPECT_EQ(read_file(kTaskFile), tasks) << rule;
		EXPECT_EQ(read_file(kWorkCopy), tasks) << rule;
		EXPECT_EQ(read_file(kCrontab), crontab) << rule;
		expect_no_temporaries();
	}
}

// A child in crond's pid file that ends by the first signal it gets.
struct Crond {
	// The initialiser forks before the constructor body runs, so parent and child both enter that
	// body. The child stays in its pause loop and never returns into the test, while the parent
	// records the child's pid. SIGHUP is set back to its default there because an inherited ignore
	// would keep the child alive.
	pid_t pid = ::fork();
	Crond()
	{
		if (pid == 0) {
			::signal(SIGHUP, SIG_DFL);
			for (;;)
				::pause();
		}
		write_file("/var/run/crond.pid", std::to_string(pid) + "\n");
	}
	// The signal that ended it (it is ended with SIGKILL when none came).
	int ended_by()
	{
		// Polls up to 200 times with 10 ms between, about two seconds. A successful waitpid also
		// reaps the child, so nothing is left to kill on that path.
		for (int i = 0; i < 200; i++) {
			int status = 0;
			if (::waitpid(pid, &status, WNOHANG) == pid)
				return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
			::usleep(10000);
		}
		::kill(pid, SIGKILL);
		::waitpid(pid, nullptr, 0);
		return 0;
	}
};

TEST(Crontab, TheCronDaemonOfThePidFileIsHupped)
{
	lay_appliance();
	::mkdir("/var/run", 0755);
	// Must exist before the save, which finds its pid in the file.
	Crond crond;
	save_new("x");
	EXPECT_EQ(crond.ended_by(), SIGHUP);

	// A pid file holding -1 would signal every process: nothing is sent, the change stands.
	testkit::SyslogCapture log("/dev/log");
	write_file("/var/run/crond.pid", "-1\n");
	// Id 2 is returned and save_new() checks the save's result, so a failed signal must not turn a
	// completed save into an error.
	EXPECT_EQ(save_new("y"), 2);
	EXPECT_EQ(testkit::count_logged(log.messages(), "vexoschedule.cpp:N Failed to hup crond."), 1);
}

// A task_scheduler plug-in of event that records the task arguments it gets in
// /tmp/plug/<event>.<action>.
void lay_plugin(const std::string &event)
{
	::mkdir("/usr/libexec", 0755);
	::mkdir(("/usr/libexec/" + event).c_str(), 0755);
	::mkdir("/tmp/plug", 0755);
	// The version query is answered without leaving a record. Other calls name the file after
	// their first argument, so "--pre" writes task_edit.pre. The output goes to a .part file and
	// is then moved, so that a waiting reader never sees half of it. Sorting puts NEW_ before ORG_
	// before RESULT, which the tests rely on.
	write_file("/usr/libexec/" + event + "/record",
		   "#!/bin/sh\n"
		   "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
		   "f=/tmp/plug/" + event + ".${1#--}\n"
		   "env | grep -E '^(RESULT|ORG_|NEW_)' | sort > $f.part; mv $f.part $f\n",
		   0755);
}

Lines plugin_args(const std::string &file)
{
	const std::string text = testkit::await_report("/tmp/plug/" + file);
	Lines out;
	// Takes the text up to each line feed: "A=1\nB=2\n" gives two entries. Anything after the last
	// line feed is left out.
	for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
		out.push_back(text.substr(start, nl - start));
	return out;
}

TEST(TaskPlugins, EditTellsTheOldAndNewTaskBeforeAndAfter)
{
	lay_appliance();
	lay_plugin("task_edit");
	// Longer than the name field: 31 of the 40 characters are expected back in ORG_NAME.
	const std::string longName(40, 'n');
	auto t = new_task(longName.c_str(), [](VEXO_SCHED_TASK &x) {
		x.owner = 1027;
		x.runHour = 7;
		x.runMin = 45;
		x.startYear = 2030;
		x.startMonth = 1;
		x.startDay = 2;
		VEXOSchedCTaskSetApp(&x, "VEXO.App.Backup");
	});
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);
	EXPECT_FALSE(testkit::exists("/tmp/plug/task_edit.pre")) << "creating runs no plug-in";
	VEXOSchedCTaskSetName(t.get(), "renamed");
	VEXOSchedCTaskSetWeek(t.get(), "0101010");
	t->repeatHour = 2;
	t->lastWorkHour = 11;
	ASSERT_EQ(VEXOSchedTaskSave(t.get()), 0);

	// The record passed to the save already holds the new values, so these old ones have to come
	// from the stored task.
	const Lines org = {
		"ORG_APP=VEXO.App.Backup", "ORG_BACKEND=-2", "ORG_DAY=2", "ORG_HOUR=7", "ORG_LAST_WORK_HOUR=0", "ORG_MIN=45",
		"ORG_MONTH=1", "ORG_NAME=" + longName.substr(0, 31), "ORG_OWNER=1027", "ORG_REPEAT_HOUR=0", "ORG_STATE=1",
		"ORG_TASK_ID=1", "ORG_TYPE=1", "ORG_WEEK=1111111", "ORG_YEAR=2030",
	};
	const Lines nu = {
		"NEW_APP=VEXO.App.Backup", "NEW_BACKEND=-2", "NEW_DAY=2", "NEW_HOUR=7", "NEW_LAST_WORK_HOUR=11", "NEW_MIN=45",
		"NEW_MONTH=1", "NEW_NAME=renamed", "NEW_OWNER=1027", "NEW_REPEAT_HOUR=2", "NEW_STATE=1",
		"NEW_TASK_ID=1", "NEW_TYPE=1", "NEW_WEEK=0101010", "NEW_YEAR=2030",
	};
	Lines pre = nu;
	pre.insert(pre.end(), org.begin(), org.end());
	pre.push_back("RESULT=0");
	EXPECT_EQ(plugin_args("task_edit.pre"), pre);
	EXPECT_EQ(plugin_args("task_edit.post"), pre);

	// An edit no backend can do still runs both, the POST one told the failure.
	::unlink("/tmp/plug/task_edit.pre");
	::unlink("/tmp/plug/task_edit.post");
	// The earlier reports were unlinked first, or plugin_args() could return them instead of the
	// new ones. The PRE call still says RESULT=0, because the edit has not been tried at that
	// point.
	t->backend = -7;
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), -1);
	const Lines pre2 = plugin_args("task_edit.pre");
	const Lines post2 = plugin_args("task_edit.post");
	EXPECT_EQ(pre2.back(), "RESULT=0");
	EXPECT_EQ(post2.back(), "RESULT=-1");
	EXPECT_NE(std::find(post2.begin(), post2.end(), "NEW_BACKEND=-7"), post2.end());
}

TEST(TaskPlugins, CreateTellsOnlyWhenNoBackendCould)
{
	lay_appliance();
	lay_plugin("task_create");
	auto t = new_task("nowhere", [](VEXO_SCHED_TASK &) {});
	t->backend = -7;
	EXPECT_EQ(VEXOSchedTaskSave(t.get()), -1);
	const Lines args = plugin_args("task_create.post");
	// Fifteen NEW_ values and RESULT. There are no ORG_ lines, as a task being created has no
	// earlier state, and its id is still -1 because none was assigned.
	ASSERT_EQ(args.size(), 16u);
	EXPECT_EQ(args.front(), "NEW_APP=");
	EXPECT_EQ(args.back(), "RESULT=-1");
	EXPECT_NE(std::find(args.begin(), args.end(), "NEW_TASK_ID=-1"), args.end());
}

TEST(TaskRun, StatusCodesOfTheShell)
{
	// A non-zero exit gives the exit code as the comment, and death by a signal gives the signal's
	// number. 127 is the shell's own code for a command it cannot find, so a missing program
	// counts as a failed run, not as one that never started.
	const struct {
		const char *cmd;
		int status;
		const char *comment;
	} kCases[] = {
		{"exit 0", VEXO_SCHED_RUN_OK, ""},
		{"echo ran > /tmp/ran; exit 2", VEXO_SCHED_RUN_FAILED, "2"},
		{"kill -9 $$", VEXO_SCHED_RUN_SIGNALED, "9"},
		{"kill -TERM $$", VEXO_SCHED_RUN_SIGNALED, "15"},
		{"/no/such/program", VEXO_SCHED_RUN_FAILED, "127"},
	};
	for (auto &c : kCases) {
		auto t = zeroed_task();
		// Running as the current user needs no other account to be laid.
		t->owner = ::getuid();
		VEXOSchedCTaskSetCommand(t.get(), c.cmd);
		int status = 0;
		// Filled beforehand so that the successful case proves the comment is emptied, not just
		// left alone.
		char comment[16] = "stale";
		ASSERT_EQ(vexoschedule_run(t.get(), &status, comment, sizeof comment), 0) << c.cmd;
		EXPECT_EQ(status, c.status) << c.cmd;
		EXPECT_STREQ(comment, c.comment) << c.cmd;
	}
	EXPECT_EQ(read_file("/tmp/ran"), "ran\n");
	int status = 0;
	char comment[4];
	auto t = zeroed_task();
	EXPECT_EQ(vexoschedule_run(nullptr, &status, comment, sizeof comment), -1);
	// A size of 0 leaves no room even for the terminating null and is refused before anything
	// runs.
	EXPECT_EQ(vexoschedule_run(t.get(), &status, comment, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(TaskRun, RunsAsTheOwnerWithTheOwnersGroups)
{
	testkit::SyslogCapture log("/dev/log");
	// bob has primary group 100 and is listed in group 201. Group 202 lists someone else and must
	// not show up in his groups.
	testkit::Accounts()
		.passwd("root", 0, 0, "root", "/root")
		.passwd("bob", 1027, 100, "", "/var/services/homes/bob")
		.group("root", 0)
		.group("users", 100)
		.group("backup", 201, "bob")
		.group("other", 202, "alice")
		.lay();
	::mkdir("/tmp/out", 0777);
	::chmod("/tmp/out", 0777);
	auto t = zeroed_task();
	t->owner = 1027;
	// Prints real and effective ids separately, since a change of the effective ones alone would
	// leave root's real ids behind. The shell opens the output file as bob, which is why the
	// folder is made writable for everyone with chmod, past the umask.
	VEXOSchedCTaskSetCommand(t.get(), "{ id -ru; id -u; id -rg; id -g; id -G; } > /tmp/out/ids");
	int status = 0;
	char comment[16];
	ASSERT_EQ(vexoschedule_run(t.get(), &status, comment, sizeof comment), 0);
	EXPECT_EQ(status, VEXO_SCHED_RUN_OK);
	// The last line is the full group list: 100 and 201, with none of the caller's groups left
	// over.
	EXPECT_EQ(read_file("/tmp/out/ids"), "1027\n1027\n100\n100\n100 201\n");
	struct stat st{};
	ASSERT_EQ(::stat("/tmp/out/ids", &st), 0);
	EXPECT_EQ(st.st_uid, 1027u);

	// An owner without an account: the command is not run.
	t->owner = 4242;
	VEXOSchedCTaskSetCommand(t.get(), "touch /tmp/out/ran");
	// The call itself still returns 0; that the command did not run is told by the status alone,
	// so a caller has to look at both.
	ASSERT_EQ(vexoschedule_run(t.get(), &status, comment, sizeof comment), 0);
	EXPECT_EQ(status, VEXO_SCHED_RUN_NOT_RUN);
	EXPECT_FALSE(testkit::exists("/tmp/out/ran"));
	EXPECT_EQ(testkit::count_logged(log.messages(),
		"vexoschedule.cpp:N Failed to set user real context. uid:[4242] [0x2A00 vexoschedule.cpp:N]"), 1);
}

} // namespace

} // namespace vexo::test::sched
