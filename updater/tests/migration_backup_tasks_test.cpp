// The old backup task files, their crontab schedules and the disk-test schedule: each step run
// from the real table inside an appliance root, files before and after byte for byte (crontab
// and the scheduler's task file included), with crond a live process whose signals are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <json-c/json.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexoscheduler/parm.h"
#include "vexoscheduler/task.h"

namespace vexo::test::updater {
namespace {

[[maybe_unused]] bool Logged(MigrationFixture &fx, const std::string &line)
{
	const auto log = fx.log();
	return std::find(log.begin(), log.end(), line) != log.end();
}

const std::string kCrontabHead = "MAILTO=\"\"\n#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
				 "0\t0\t*\t*\t*\troot\t/usr/vexo/bin/vexocheck --daily\n";

constexpr char kLocal[] = "/etc/vexolocalbkp.conf";
constexpr char kNet[] = "/etc/vexonetbkp.conf";
constexpr char kS3[] = "/etc/vexonetbkps3.conf";
constexpr char kLun[] = "/usr/vexo/etc/lunbkp/lunbkptask.conf";
constexpr char kCrontab[] = "/etc/crontab";
constexpr char kTasks[] = "/usr/vexo/etc/scheduled_tasks";
constexpr char kWorkCopy[] = "/tmp/scheduled_tasks";

const std::string kBackupLines = "0\t3\t*\t*\t1,3\troot\t/usr/vexo/bin/vexolocalbkp -a \"daily\"\n"
				 "30\t2-20/6\t*\t*\t*\troot\t/usr/vexo/bin/vexonetbkp -a \"n1\"\n"
				 "5\t1\t*\t*\t0\troot\t/usr/vexo/bin/vexonetbkps3 --s3add \"c1\"\n"
				 "0\t4\t*\t*\t6\troot\t/usr/vexo/bin/vexolunbkp --eq \"lun1\"\n"
				 "0\t5\t*\t*\t*\troot\t/usr/vexo/bin/vexolunbkp --eq \"lun2\"\n";

// A scheduler task as the scheduler reads it back from its task file in the root.
struct ReadTask {
	VEXO_SCHED_TASK task{};
	bool found = false;
	ReadTask(MigrationFixture &fx, int id)
	{
		VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
		const std::string path = fx.sb.host(kTasks);
		found = VLIBCFileGetSection(path.c_str(), std::to_string(id).c_str(), &hash) > 0 &&
			VEXOSchedTaskFromHash(&task, hash) == 0;
		VLIBCSzHashFree(hash);
	}
};

// The four task files of one appliance, the section "manual" without a crontab line.
const std::vector<FileSpec> kTaskFilesBefore = {
	{kLocal, "[daily]\n\tbkp_folders=\"/a\"\n[manual]\n\tbkp_folders=\"/b\"\n"},
	{kNet, "[n1]\n\tbkp_ip=\"10.0.0.2\"\n"},
	{kS3, "[c1]\n\tbucket=\"B\"\n"},
	{kLun, "[lun1]\n\tlunname=\"l1\"\n\tfull_path=\"usb1/lb\"\n[lun2]\n\tlunname=\"l2\"\n\tbkp_ip=\"10.0.0.3\"\n"},
};

TEST(BackupCrontabMigration, LinesBecomeTasks)
{
	MigrationFixture fx;
	fx.lay(kTaskFilesBefore);
	fx.lay({{kCrontab, kCrontabHead + kBackupLines}, {kTasks, ""}});
	EXPECT_EQ(fx.run_rows_crond({25}), 0);
	fx.expect_after(
		{{kLocal, "[daily]\n\tschedule_id=\"1\"\n\tbkp_folders=\"/a\"\n[manual]\n\tschedule_id=\"-1\"\n\tbkp_folders=\"/b\"\n"},
		 {kNet, "[n1]\n\tschedule_id=\"2\"\n\tbkp_ip=\"10.0.0.2\"\n"},
		 {kS3, "[c1]\n\tbucket=\"B\"\n\tschedule_id=\"3\"\n"},
		 {kLun, "[lun1]\n\tschedule_id=\"4\"\n\tlunname=\"l1\"\n\tdest_type=\"0\"\n\tfull_path=\"usb1/lb\"\n"
			"[lun2]\n\tschedule_id=\"5\"\n\tlunname=\"l2\"\n\tbkp_ip=\"10.0.0.3\"\n\tdest_type=\"1\"\n"},
		 // The backup lines are gone; the scheduler's own lines run the tasks.
		 {kCrontab, kCrontabHead + "0\t3\t*\t*\t1,3\troot\t/tmp/vexoschedtask --run id=1\n"
					   "30\t2,8,14,20\t*\t*\t0,1,2,3,4,5,6\troot\t/tmp/vexoschedtask --run id=2\n"
					   "5\t1\t*\t*\t0\troot\t/tmp/vexoschedtask --run id=3\n"
					   "0\t4\t*\t*\t6\troot\t/tmp/vexoschedtask --run id=4\n"
					   "0\t5\t*\t*\t0,1,2,3,4,5,6\troot\t/tmp/vexoschedtask --run id=5\n"},
		 {kTasks, "[\\s\\S]*", 0644, 0, 0, true}});
	EXPECT_GE(fx.hups(), 1);

	const struct {
		int id;
		const char *name, *app, *action, *week;
		unsigned hour, minute, repeat, last;
		const char *cmd;
	} tasks[] = {
		{1, "daily", "VEXO.QRT.BackupApp.LocalBackup", "#tree:leaf_usbbkp#", "0101000", 3, 0, 0, 3,
		 "/usr/vexo/bin/vexolocalbkp -a \"daily\""},
		{2, "n1", "VEXO.QRT.BackupApp.NetBackup", "#netbackup:netbkp_subject#", "1111111", 2, 30, 6, 20,
		 "/usr/vexo/bin/vexonetbkp -a \"n1\""},
		{3, "c1", "VEXO.QRT.BackupApp.S3Backup", "#netbackup:netbkp_s3_main_subject#", "1000000", 1, 5, 0, 1,
		 "/usr/vexo/bin/vexonetbkps3 --s3add \"c1\""},
		{4, "lun1", "VEXO.QRT.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#", "0000001", 4, 0, 0, 4,
		 "/usr/vexo/bin/vexolunbkp --eq \"lun1\""},
		{5, "lun2", "VEXO.QRT.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#", "1111111", 5, 0, 0, 5,
		 "/usr/vexo/bin/vexolunbkp --eq \"lun2\""},
	};
	for (auto &t : tasks) {
		SCOPED_TRACE(t.name);
		ReadTask got(fx, t.id);
		ASSERT_TRUE(got.found);
		const VEXO_SCHED_TASK &g = got.task;
		EXPECT_STREQ(g.szName, t.name);
		EXPECT_STREQ(g.szApp, t.app);
		EXPECT_STREQ(g.szAppName, "#backup:app_name#");
		EXPECT_STREQ(g.szAction, t.action);
		EXPECT_STREQ(g.szWeek, t.week);
		EXPECT_EQ(g.type, VEXO_SCHED_TYPE_WEEKLY);
		EXPECT_EQ(g.state, VEXO_SCHED_STATE_ENABLED);
		EXPECT_EQ(g.runHour, t.hour);
		EXPECT_EQ(g.runMin, t.minute);
		EXPECT_EQ(g.repeatHour, t.repeat);
		EXPECT_EQ(g.lastWorkHour, t.last);
		EXPECT_STREQ(g.szCmd, t.cmd);
		EXPECT_EQ(std::vector<int>({g.canRunAppSameTime, g.canRunTaskSameTime, g.canRunFromUI, g.canEditName,
					    g.canEditOwner, static_cast<int>(g.owner)}),
			  std::vector<int>({1, 1, 0, 0, 0, 0}));
	}
	EXPECT_FALSE(ReadTask(fx, 6).found);
}

// A task that cannot be saved keeps its crontab line and gets no schedule id; a LUN task whose
// record cannot be read is skipped.
TEST(BackupCrontabMigration, FailedSaveKeepsTheLine)
{
	MigrationFixture fx;
	const std::string local = "[daily]\n\tbkp_folders=\"/a\"\n";
	const std::string crontab = kCrontabHead + "0\t3\t*\t*\t1,3\troot\t/usr/vexo/bin/vexolocalbkp -a \"daily\"\n";
	fx.lay({{kLocal, local}, {kCrontab, crontab}, {kTasks, ""}});
	fx.sb.kemu("fail rename 1 EIO count=100 path=scheduled_tasks\n");
	EXPECT_EQ(fx.run_rows_crond({25}), 0);
	fx.expect_after({{kLocal, local}, {kCrontab, crontab}, {kTasks, ""}});
	EXPECT_TRUE(Logged(fx, "backup_tasks.cpp:N Save task failed. [0x2800 file_internal.cpp:N]"));
}

// The tasks named by schedule_id run the backup command, the name standing for itself alone in
// its double quotes.
TEST(BackupSchedMigration, TasksRunTheBackupCommand)
{
	MigrationFixture fx;
	const std::string net = "[a$b\"c`d\\e]\n\tschedule_id=\"7\"\n[none]\n\tschedule_id=\"-1\"\n[bad]\n\tschedule_id=\"x\"\n";
	// The task file and the scheduler's working copy of it, as a running appliance has them.
	const std::string tasks =
		"[7]\nid=7\nlast work hour=1\ncan edit owner=0\ncan delete from ui=1\nedit dialog=\ntype=daily\naction=\n"
		"can edit from ui=1\nweek=1111111\napp name=\nname=old\ncan run app same time=0\nowner=0\nsimple edit form=0\n"
		"repeat hour=0\nlistable=1\napp args=\nstate=enabled\ncan run task same time=0\nstart day=0\n"
		"cmd=L2Jpbi90cnVl\nrun hour=1\nedit form=\napp=\nrun min=2\nstart month=0\ncan edit name=0\nstart year=0\n"
		"can run from ui=0\n";
	fx.lay({{kNet, net}, {kTasks, tasks}, {kWorkCopy, tasks}, {kCrontab, kCrontabHead}});
	EXPECT_EQ(fx.run_rows_crond({26}), 0);
	ReadTask got(fx, 7);
	ASSERT_TRUE(got.found);
	EXPECT_STREQ(got.task.szCmd, "/usr/vexo/bin/vexonetbkp -a \"a\\$b\\\"c\\`d\\\\e\"");
	EXPECT_EQ(got.task.canRunAppSameTime, 1);
	EXPECT_EQ(got.task.canRunTaskSameTime, 1);
	EXPECT_STREQ(got.task.szName, "old");
	EXPECT_FALSE(ReadTask(fx, 1).found);

	// A schedule id that names no task ends the file.
	MigrationFixture missing;
	missing.lay({{kLocal, "[t]\n\tschedule_id=\"9\"\n"}, {kTasks, ""}, {kWorkCopy, ""}, {kCrontab, kCrontabHead}});
	EXPECT_EQ(missing.run_rows_crond({26}), 0);
	missing.expect_after({});
	EXPECT_TRUE(Logged(missing, "backup_tasks.cpp:N Failed to load schedule."));
	EXPECT_TRUE(Logged(missing, "backup_tasks.cpp:N UpdateBackupSchedSetting() failed, local backup."));
}

} // namespace
} // namespace vexo::test::updater
