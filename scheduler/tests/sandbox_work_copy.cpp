// The working copy of the task file lies in /tmp, where anyone may put a file of their own under
// its name. Root's task operations must neither read nor keep anything but root's own copy of
// the persistent file there, and no task id that is not positive ever counts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "backends.h"
#include "sched_test.hpp"
#include "testkit/inside.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"

namespace vexo::test::sched {

namespace {

using testkit::read_file;
using testkit::write_file;

const char kTaskFile[] = "/usr/vexo/etc/scheduled_tasks";
const char kWorkCopy[] = "/tmp/scheduled_tasks";
const char kCrontab[] = "/etc/crontab";
const char kPlanted[] = "/var/planted";
const char kCommand[] = "touch /tmp/pwned";

void lay_appliance()
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	::mkdir("/var", 0755);
	write_file(kCrontab, "SHELL=/bin/sh\n");
}

// Appends to path the section of a task of id owned by root that runs kCommand, in the form
// the backend writes.
void add_root_task(const char *path, int id)
{
	auto t = zeroed_task();
	ASSERT_EQ(vexoschedule_get_default(t.get()), 0);
	t->id = id;
	t->owner = 0;
	VEXOSchedCTaskSetName(t.get(), "planted");
	VEXOSchedCTaskSetCommand(t.get(), kCommand);
	VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
	ASSERT_EQ(VEXOSchedTaskToHash(&hash, t.get()), 0);
	if (!testkit::exists(path))
		write_file(path, "");
	EXPECT_EQ(VLIBCFileAddSection(path, std::to_string(id).c_str(), hash, nullptr), 1);
	VLIBCSzHashFree(hash);
}

int save_new(const char *name)
{
	TaskPtr t(VEXOSchedTaskAlloc());
	if (!t)
		return -1;
	VEXOSchedCTaskSetName(t.get(), name);
	VEXOSchedCTaskSetCommand(t.get(), "/bin/true");
	return VEXOSchedTaskSave(t.get()) == 0 ? t->id : -1;
}

std::string sections(const char *path)
{
	VLIBSZLIST *names = VLIBCSzListAlloc(0);
	std::string out;
	if (VLIBCFileEnumSection(path, &names) >= 0)
		for (int i = 0; i < names->nItem; i++)
			out += std::string("[") + names->pszItem[i] + "]";
	VLIBCSzListFree(names);
	return out;
}

void clear()
{
	for (const char *path : {kWorkCopy, kTaskFile, kPlanted, "/tmp/planted"})
		::unlink(path);
	::rmdir(kWorkCopy);
}

// What may stand at the working copy's name, laid after root saved task 1.
struct Plant {
	const char *what;
	void (*lay)();
};

void lay_file(uid_t uid, mode_t mode)
{
	add_root_task(kWorkCopy, 7);
	ASSERT_EQ(::chown(kWorkCopy, uid, uid), 0);
	ASSERT_EQ(::chmod(kWorkCopy, mode), 0);
}

const Plant kPlants[] = {
	{"another user's file", [] { lay_file(1000, 0644); }},
	{"root's file everyone may write", [] { lay_file(0, 0666); }},
	{"root's file its group may write", [] { lay_file(0, 0664); }},
	{"a link to root's file", [] {
		 add_root_task(kPlanted, 7);
		 ASSERT_EQ(::symlink(kPlanted, kWorkCopy), 0);
	 }},
	{"a second name of root's file", [] {
		 add_root_task("/tmp/planted", 7);
		 ASSERT_EQ(::link("/tmp/planted", kWorkCopy), 0);
	 }},
	{"an empty folder", [] { ASSERT_EQ(::mkdir(kWorkCopy, 0777), 0); }},
};

TEST(WorkCopy, WhatOthersPlantIsReplacedByRootsCopyOfTheTaskFile)
{
	testkit::SyslogCapture log("/dev/log");
	for (const Plant &plant : kPlants) {
		SCOPED_TRACE(plant.what);
		clear();
		lay_appliance();
		ASSERT_EQ(save_new("kept"), 1);
		const std::string kept = read_file(kTaskFile);
		::unlink(kWorkCopy);
		plant.lay();

		auto t = zeroed_task();
		EXPECT_EQ(VEXOSchedTaskGetById(7, t.get()), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
		ASSERT_EQ(save_new("next"), 2);

		EXPECT_EQ(sections(kTaskFile), "[1][2]");
		EXPECT_EQ(read_file(kTaskFile).find(kept), 0u);
		EXPECT_EQ(read_file(kWorkCopy), read_file(kTaskFile));
		struct stat st{};
		ASSERT_EQ(::lstat(kWorkCopy, &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(st.st_mode & 07777, 0644u);
		EXPECT_EQ(st.st_uid, 0u);
		EXPECT_EQ(st.st_gid, 0u);
		EXPECT_EQ(st.st_nlink, 1u);
		EXPECT_EQ(read_file(kCrontab).find("id=7"), std::string::npos);
		EXPECT_NE(read_file(kCrontab).find("id=2"), std::string::npos);
	}
	EXPECT_EQ(testkit::count_logged(log.messages(), "vexoschedule.cpp:N Untrusted [/tmp/scheduled_tasks] replaced by "
							"a copy of [/usr/vexo/etc/scheduled_tasks]"),
		  static_cast<int>(std::size(kPlants)));
}

TEST(WorkCopy, WithoutATaskFileAPlantedCopyHoldsNoTasks)
{
	testkit::SyslogCapture log("/dev/log");
	lay_appliance();
	lay_file(1000, 0644);
	VEXO_SCHED_TASK *list = nullptr;
	EXPECT_EQ(vexoschedule_list(&list, nullptr), 0);
	EXPECT_EQ(list, nullptr);
	EXPECT_FALSE(testkit::exists(kWorkCopy));
	EXPECT_EQ(testkit::count_logged(log.messages(), "vexoschedule.cpp:N Untrusted [/tmp/scheduled_tasks] removed, "
							"there is no [/usr/vexo/etc/scheduled_tasks]"),
		  1);
	ASSERT_EQ(save_new("first"), 1);
	EXPECT_EQ(sections(kWorkCopy), "[1]");
	EXPECT_EQ(read_file(kCrontab), "SHELL=/bin/sh\n0\t0\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=1\n");
}

TEST(WorkCopy, WhatCannotBeReplacedStopsEveryOperation)
{
	lay_appliance();
	ASSERT_EQ(save_new("kept"), 1);
	const std::string tasks = read_file(kTaskFile);
	const std::string crontab = read_file(kCrontab);
	::unlink(kWorkCopy);
	ASSERT_EQ(::mkdir(kWorkCopy, 0777), 0);
	write_file(std::string(kWorkCopy) + "/x", "");

	VEXO_SCHED_TASK *list = nullptr;
	EXPECT_EQ(vexoschedule_list(&list, nullptr), -1);
	auto t = zeroed_task();
	EXPECT_EQ(vexoschedule_get_by_id(1, t.get()), -1);
	t->backend = VEXO_SCHED_BACKEND_SCHEDULE;
	EXPECT_EQ(VEXOSchedTaskLoad(-1, t.get()), -1) << "no new id without the task list";
	EXPECT_EQ(vexoschedule_remove(1), -1);
	EXPECT_EQ(read_file(kTaskFile), tasks);
	EXPECT_EQ(read_file(kCrontab), crontab);
}

TEST(WorkCopy, IdsThatAreNotPositiveAreNeitherTasksNorWritten)
{
	testkit::SyslogCapture log("/dev/log");
	lay_appliance();
	for (int id : {-5, 0, 1})
		add_root_task(kTaskFile, id);
	ASSERT_EQ(::chmod(kTaskFile, 0644), 0);
	write_file(kWorkCopy, read_file(kTaskFile));

	VEXO_SCHED_TASK *list = nullptr;
	EXPECT_EQ(vexoschedule_list(&list, nullptr), 1);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->id, 1);
	VEXOSchedTaskListFree(&list);
	auto t = zeroed_task();
	EXPECT_EQ(VEXOSchedTaskGetById(-5, t.get()), -1);
	EXPECT_EQ(VEXOSchedTaskGetById(0, t.get()), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "vexoschedule.cpp:N Bad task id [-5] in section [-5], skipped"), 1);

	// The next id follows the positive ones, and a task of id -5 is never written.
	EXPECT_EQ(save_new("next"), 2);
	const std::string tasks = read_file(kTaskFile);
	ASSERT_EQ(VEXOSchedTaskLoad(2, t.get()), 0);
	for (int id : {-5, 0}) {
		t->id = id;
		EXPECT_EQ(vexoschedule_edit(t.get()), -1) << id;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
	EXPECT_EQ(read_file(kTaskFile), tasks);
	EXPECT_EQ(read_file(kCrontab).find("id=-"), std::string::npos);
	EXPECT_EQ(read_file(kCrontab).find("id=0"), std::string::npos);
}

// The section text of a root task of id, as the backend writes it.
std::string task_section(int id)
{
	const char kOne[] = "/tmp/one_task";
	::unlink(kOne);
	add_root_task(kOne, id);
	const std::string text = read_file(kOne);
	::unlink(kOne);
	return text;
}

std::string next_name()
{
	TaskPtr t(VEXOSchedTaskAlloc());
	return t ? t->szName : "none";
}

// A new record's id comes from the copy as it stands at each allocation, however it changed
// since the last one: replaced by another writer, edited in place to the same size, or given a
// section that is no task, whose line is logged at every allocation.
TEST(WorkCopy, NewIdsFollowEveryChangeOfTheCopy)
{
	testkit::SyslogCapture log("/dev/log");
	lay_appliance();
	for (int id : {1, 2, 3})
		add_root_task(kTaskFile, id);
	write_file(kWorkCopy, read_file(kTaskFile));
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	EXPECT_EQ(next_name(), "Task 4");
	EXPECT_EQ(next_name(), "Task 4");

	const std::string with_four = read_file(kWorkCopy) + task_section(4);
	write_file("/tmp/replacement", with_four);
	ASSERT_EQ(::rename("/tmp/replacement", kWorkCopy), 0);
	EXPECT_EQ(next_name(), "Task 5") << "replaced";
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	EXPECT_EQ(next_name(), "Task 5");

	// Task 2's id becomes 6 in place: the same inode and size.
	const std::size_t line = with_four.find("\nid", with_four.find("[2]"));
	const std::size_t at = with_four.find('2', line);
	ASSERT_LT(at, with_four.find('\n', line + 1));
	const int fd = ::open(kWorkCopy, O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(::pwrite(fd, "6", 1, static_cast<off_t>(at)), 1);
	::close(fd);
	EXPECT_EQ(next_name(), "Task 2") << "edited in place";
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	EXPECT_EQ(next_name(), "Task 2");

	add_root_task(kWorkCopy, -5);
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	EXPECT_EQ(next_name(), "Task 2");
	EXPECT_EQ(next_name(), "Task 2");
	EXPECT_EQ(testkit::count_logged(log.messages(), "vexoschedule.cpp:N Bad task id [-5] in section [-5], skipped"), 2);
}

// The name of the task of id as a lookup by id finds it, or "none".
std::string name_by_id(int id)
{
	auto t = zeroed_task();
	return VEXOSchedTaskGetById(id, t.get()) == 0 ? t->szName : "none";
}

// A task looked up by its id comes from the copy as it stands at each lookup, however it
// changed since the last one and however soon: edited in place to the same size, replaced by
// another writer, or given another section. The lookups of a copy that stands still serve a
// list of many tasks without reading the copy again for each.
TEST(WorkCopy, LookupsByIdFollowEveryChangeOfTheCopy)
{
	lay_appliance();
	for (int id : {1, 2, 3})
		add_root_task(kTaskFile, id);
	write_file(kWorkCopy, read_file(kTaskFile));
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	VLIBCErrSetEx(0x1D00, "caller.cpp", 7);
	for (int id : {3, 1, 2})
		EXPECT_EQ(name_by_id(id), "planted") << id;
	EXPECT_EQ(VLIBCErrGet(), 0x1D00) << "the lookups that found their task leave the error state";
	EXPECT_EQ(name_by_id(4), "none");
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);

	// Task 2's name in place: the same inode and size.
	const std::string tasks = read_file(kWorkCopy);
	const std::size_t at = tasks.find("planted", tasks.find("[2]"));
	ASSERT_LT(at, tasks.find("[3]"));
	const int fd = ::open(kWorkCopy, O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(::pwrite(fd, "changed", 7, static_cast<off_t>(at)), 7);
	::close(fd);
	EXPECT_EQ(name_by_id(2), "changed") << "edited in place";
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	EXPECT_EQ(name_by_id(2), "changed");
	EXPECT_EQ(name_by_id(1), "planted");

	// Replaced without task 2.
	std::string without = read_file(kWorkCopy);
	without.erase(without.find("[2]"), without.find("[3]") - without.find("[2]"));
	write_file("/tmp/replacement", without);
	ASSERT_EQ(::rename("/tmp/replacement", kWorkCopy), 0);
	EXPECT_EQ(name_by_id(2), "none") << "replaced";
	EXPECT_EQ(name_by_id(3), "planted");
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	EXPECT_EQ(name_by_id(2), "none");
	add_root_task(kWorkCopy, 4);
	EXPECT_EQ(name_by_id(4), "planted") << "a section added";
	ASSERT_TRUE(testkit::settle(kWorkCopy));
	for (int id : {1, 3, 4})
		EXPECT_EQ(name_by_id(id), "planted") << id;
}

} // namespace

} // namespace vexo::test::sched
