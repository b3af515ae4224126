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
constexpr char kBackupConf[] = "/usr/vexo/etc/vexobackup.conf";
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

// ---- the disk-test schedule ----

constexpr char kSmartInfo[] = "/usr/vexo/etc/smarttasks.info";
const std::string kSmartLines = "0\t3\t*\t*\t*\troot\t/usr/vexo/bin/smartctl -t short /dev/sda\n"
				"0\t4\t*\t*\t2\troot\t/usr/vexo/bin/smartctl -t long /dev/sdd\n";

// sda internal, sdd on eSATA, sdia the first disk of the expansion unit on host 3.
void DiskPlatform(MigrationFixture &fx)
{
	fx.sb.file("/etc.defaults/vexoinfo.conf",
		   "internalportcfg=\"0x3\"\nusbportcfg=\"0x4\"\nesataportcfg=\"0x118\"\ncacheportcfg=\"0x20\"\n");
	fx.sb.sys_file("/sys/class/scsi_host/host3/vexo_pm_info",
		   "vendorid=0x1b4b\ndeviceid=0x3726\nEMID=0\nUnique=Heron\nvexo_device_list=/dev/sdia,/dev/sdib\n"
		   "error_handle=no\n");
	fx.sb.dev_file("/dev/vexobios", "");
	fx.sb.kemu("bios /dev/vexobios 0x80044b29=1\n");
}

json_object *Json(const char *text)
{
	return json_tokener_parse(text);
}

TEST(SmartTaskMigration, TestLinesBecomeTasks)
{
	MigrationFixture fx;
	DiskPlatform(fx);
	fx.lay({{kSmartInfo, "/dev/sda\tquick\t7f\t3:15\n/dev/sdd\textend\t2\t4:30\nnot a line\n/dev/sdia\tquick\t41\t1:0\n"
			     "/dev/x;y\tquick\t7f\t2:5\n"},
		{kCrontab, kCrontabHead + kSmartLines},
		{kTasks, ""}});
	EXPECT_EQ(fx.run_rows_crond({19}), 0);
	fx.expect_after({{kCrontab, kCrontabHead + "15\t3\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=1\n"
						     "30\t4\t*\t*\t1\troot\t/tmp/vexoschedtask --run id=2\n"
						     "0\t1\t*\t*\t0,6\troot\t/tmp/vexoschedtask --run id=3\n"
						     "5\t2\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=4\n"},
			 {kTasks, "[\\s\\S]*", 0644, 0, 0, true}},
			{kSmartInfo});
	const struct {
		int id;
		const char *name, *disks, *style;
		int type;
		const char *week;
		unsigned hour, minute;
		const char *action, *cmd;
	} tasks[] = {
		{1, "Test on disk 1", "/dev/sda", "quick", VEXO_SCHED_TYPE_DAILY, nullptr, 3, 15,
		 "\"#smart:smart_desc_quick_sel#\"", "/usr/vexo/bin/vexo_smart_test --type=quick --disk=sel /dev/sda"},
		{2, "Test on eSata", "/dev/sdd", "extend", VEXO_SCHED_TYPE_WEEKLY, "0100000", 4, 30,
		 "\"#smart:smart_desc_extend_sel#\"", "/usr/vexo/bin/vexo_smart_test --type=extend --disk=sel /dev/sdd"},
		{3, "Test on Heron-1 disk 1", "/dev/sdia", "quick", VEXO_SCHED_TYPE_WEEKLY, "1000001", 1, 0,
		 "\"#smart:smart_desc_quick_sel#\"", "/usr/vexo/bin/vexo_smart_test --type=quick --disk=sel /dev/sdia"},
		// A disk list with shell characters goes into the command quoted.
		{4, "Test on /dev/x;y", "/dev/x;y", "quick", VEXO_SCHED_TYPE_DAILY, nullptr, 2, 5,
		 "\"#smart:smart_desc_quick_sel#\"", "/usr/vexo/bin/vexo_smart_test --type=quick --disk=sel '/dev/x;y'"},
	};
	for (auto &t : tasks) {
		SCOPED_TRACE(t.name);
		ReadTask got(fx, t.id);
		ASSERT_TRUE(got.found);
		const VEXO_SCHED_TASK &g = got.task;
		EXPECT_STREQ(g.szName, t.name);
		EXPECT_EQ(g.type, t.type);
		if (t.week) {
			EXPECT_STREQ(g.szWeek, t.week);
		}
		EXPECT_EQ(g.runHour, t.hour);
		EXPECT_EQ(g.runMin, t.minute);
		EXPECT_EQ(g.lastWorkHour, t.hour);
		EXPECT_EQ(g.repeatHour, 0u);
		EXPECT_STREQ(g.szApp, "VEXO.QRT.TaskScheduler.SMART");
		EXPECT_STREQ(g.szAppName, "#smart:smart_toolbar_smart_test#");
		// The task file holds the action in its double quotes; read back, they are gone.
		EXPECT_EQ(std::string("\"") + g.szAction + "\"", t.action);
		EXPECT_NE(fx.sb.read(kTasks).find(std::string("\naction=") + t.action + "\n"), std::string::npos);
		EXPECT_STREQ(g.szCmd, t.cmd);
		const std::string args = std::string("{\"selected_disks\":\"") + t.disks +
					 "\",\"test_range\":\"sel\",\"test_style\":\"" + t.style + "\"}";
		json_object *want = Json(args.c_str()), *have = Json(g.szAppArgs);
		EXPECT_TRUE(have && json_object_equal(want, have)) << g.szAppArgs;
		json_object_put(want);
		json_object_put(have);
		EXPECT_EQ(std::vector<int>({g.state, g.simpleEditForm, g.canEditName, g.canEditOwner, g.canRunAppSameTime,
					    g.canRunFromUI, g.listable, static_cast<int>(g.owner)}),
			  std::vector<int>({VEXO_SCHED_STATE_ENABLED, 0, 1, 0, 1, 1, 1, 0}));
	}
	EXPECT_FALSE(ReadTask(fx, 5).found);
}

// A save that fails ends the step: the tasks saved before stay, the crontab keeps its test
// lines, and the schedule file goes all the same. Without a schedule file nothing is done.
TEST(SmartTaskMigration, FailurePartWay)
{
	MigrationFixture fx;
	DiskPlatform(fx);
	fx.lay({{kSmartInfo, "/dev/sda\tquick\t7f\t3:15\n/dev/sdd\textend\t2\t4:30\n"},
		{kCrontab, kCrontabHead + kSmartLines},
		{kTasks, ""}});
	fx.sb.kemu("bios /dev/vexobios 0x80044b29=1\nfail rename 4 EIO count=100 path=scheduled_tasks\n");
	EXPECT_EQ(fx.run_rows_crond({19}), 1);
	fx.expect_after({{kCrontab, kCrontabHead + kSmartLines + "15\t3\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=1\n"},
			 {kTasks, "[\\s\\S]*", 0644, 0, 0, true}},
			{kSmartInfo});
	EXPECT_TRUE(ReadTask(fx, 1).found);
	EXPECT_FALSE(ReadTask(fx, 2).found);
	EXPECT_TRUE(Logged(fx, "backup_tasks.cpp:N Failed to move smarttasks.info to task scheduler"));
	EXPECT_TRUE(Logged(fx, "migration.cpp:N failed to exec 3134"));

	MigrationFixture none;
	none.lay({{kCrontab, kCrontabHead + kSmartLines}});
	EXPECT_EQ(none.run_rows_crond({19}), 0);
	none.expect_after({});

	// A test line that cannot be removed ends the step instead of being tried again for ever.
	MigrationFixture stuck;
	DiskPlatform(stuck);
	stuck.lay({{kSmartInfo, "/dev/sda\tquick\t7f\t3:15\n"}, {kCrontab, kCrontabHead + kSmartLines}, {kTasks, ""}});
	stuck.sb.kemu("bios /dev/vexobios 0x80044b29=1\nfail rename 2 EIO count=100 path=/etc/crontab\n");
	EXPECT_EQ(stuck.run_rows_crond({19}), 1);
	stuck.expect_after({{kCrontab, kCrontabHead + kSmartLines + "15\t3\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=1\n"},
			    {kTasks, "[\\s\\S]*", 0644, 0, 0, true}},
			   {kSmartInfo});
	EXPECT_TRUE(Logged(stuck, "backup_tasks.cpp:N Failed to move smarttasks.info to task scheduler"));
}

// ---- share lists, LUN destinations and application ids ----

// The section is written again from its hash, whose order is its own: its lines compare as a set.
std::multiset<std::string> Lines(const std::string &text)
{
	std::multiset<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.insert(line);
	return lines;
}

TEST(BkpConfMigration, SharesBecomeFolders)
{
	MigrationFixture fx;
	fx.lay({{kLocal, "[t1]\n\tbkp_shares=\"a,b\"\n\tdest_share=\"usb1\"\n[t2]\n\tbkp_folders=\"/x\"\n\tbkp_shares=\"old\"\n"
			 "[t3]\n\tbkp_shares=\"\"\n"},
		{kNet, "[n]\n\tbkp_shares=\"public\"\n"}});
	EXPECT_EQ(fx.run_rows({6}), 0);
	EXPECT_EQ(Lines(fx.sb.read(kLocal)),
		  Lines("[t1]\n\tbkp_folders=\"/a:/b\"\n\tdest_share=\"usb1\"\n[t2]\n\tbkp_folders=\"/x\"\n"
			"[t3]\n\tbkp_folders=\"\"\n"));
	EXPECT_EQ(fx.sb.read(kNet), "[n]\n\tbkp_folders=\"/public\"\n");

	// A section with neither key fails its file and leaves the later files alone.
	MigrationFixture bad;
	const std::string local = "[t1]\n\tdest_share=\"usb1\"\n", net = "[n]\n\tbkp_shares=\"public\"\n";
	bad.lay({{kLocal, local}, {kNet, net}});
	EXPECT_EQ(bad.run_rows({6}), 1);
	bad.expect_after({{kLocal, local}, {kNet, net}});
	EXPECT_TRUE(Logged(bad, "backup_tasks.cpp:N Fail to convert bkp_share to bkp_folder in /etc/vexolocalbkp.conf"));
	EXPECT_TRUE(Logged(bad, "backup_tasks.cpp:N Failed to UpdateLocalBkpConf"));
}

TEST(LunBkpMigration, DestTypeWords)
{
	const struct {
		const char *section, *after;
	} cases[] = {
		{"\tdest_type=\"1\"\n", "\tdest_type=network\n"},
		// An empty share name names no share: an external device.
		// (The section is written again whole in the unquoted form.)
		{"\tdest_type=\"0\"\n\tfull_path=\"/lb\"\n", "\tdest_type=external\n\tfull_path=/lb\n"},
		{"\tdest_type=\"0\"\n\tfull_path=\"usb9/lb\"\n", "\tdest_type=external\n\tfull_path=usb9/lb\n"},
		// Skipped: no share name, no path, an illegal or missing value.
		{"\tdest_type=\"0\"\n\tfull_path=\"lb\"\n", nullptr},
		{"\tdest_type=\"0\"\n", nullptr},
		{"\tdest_type=\"network\"\n", nullptr},
		{"\tlunname=\"l\"\n", nullptr},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.section);
		MigrationFixture fx;
		const std::string before = std::string("[a]\n") + c.section + "[b]\n\tdest_type=\"1\"\n";
		const std::string after = std::string("[a]\n") + (c.after ? c.after : c.section) + "[b]\n\tdest_type=network\n";
		fx.lay({{kLun, before, 0600}});
		EXPECT_EQ(fx.run_rows({46}), 0);
		fx.expect_after({{kLun, after, 0600}});
		EXPECT_FALSE(fx.sb.exists("/tmp/lunbkptask.conf"));
	}
	MigrationFixture none;
	none.touch_dir("/usr/vexo/etc/lunbkp");
	EXPECT_EQ(none.run_rows({46}), 0);
	none.expect_after({});
}

TEST(BackupAppsMigration, IdsRenamed)
{
	MigrationFixture fx;
	const std::string head = "[task_1]\nname=\"t\"\n";
	fx.lay({{kBackupConf,
		 head + "backup_apps=[\"photo\",\"blog\"]\n[task_2]\nbackup_apps=[\"mysql\",\"surveillance\",\"photo_blog\"]\n"
			"backup_apps_x=1\n",
		 0600}});
	EXPECT_EQ(fx.run_rows({82}), 0);
	fx.expect_after({{kBackupConf,
			  head + "backup_apps=[\"Lumarium\"]\n[task_2]\nbackup_apps=[\"Vigilarium\",\"MariaDB\"]\n"
				 "backup_apps_x=1\n",
			  0600}});

	// Without the file the step fails, no temporary is left, and later rows still run.
	MigrationFixture none;
	none.touch_dir("/usr/vexo/etc");
	none.lay({{kLun, "[a]\n\tdest_type=\"1\"\n"}});
	EXPECT_EQ(none.run_rows({82, 46}), 1);
	none.expect_after({{kLun, "[a]\n\tdest_type=network\n"}});
	EXPECT_TRUE(Logged(none, "backup_tasks.cpp:N no backup config file"));
	EXPECT_TRUE(Logged(none, "migration.cpp:N failed to exec 4943"));
}

// ---- the chain ----

// Old task files with share lists and crontab schedules pass the steps of the whole chain
// through the engine and end as repositories and tasks of the new backup file, each scheduler
// task running its new task, the application ids in their new names.
TEST(BackupChainMigration, OldFilesEndAsRepositoriesAndTasks)
{
	MigrationFixture fx;
	fx.lay({{kLocal, "[daily]\n\tdest_share=\"usb1\"\n\tdest_directory=\"d1\"\n\ttask_id=\"k1\"\n\tbkp_shares=\"public,home\"\n"
			 "\tbkp_apps=\"lumarium,blog\"\n"},
		{kNet, "[n1]\n\tbkp_ip=\"10.0.0.2\"\n\tbkp_module=\"bk\"\n\tdest_directory=\"n1\"\n\ttask_id=\"nk\"\n"
		       "\tbkp_shares=\"docs\"\n"},
		{kCrontab, kCrontabHead + "0\t3\t*\t*\t1,3\troot\t/usr/vexo/bin/vexolocalbkp -a \"daily\"\n"
					  "30\t2-20/6\t*\t*\t*\troot\t/usr/vexo/bin/vexonetbkp -a \"n1\"\n"},
		{kTasks, ""}});
	EXPECT_EQ(fx.run_rows_crond({6, 25, 26, 49, 67, 82}), 0);
	const std::string repoLocal = "[repo_1]\ntrans_type=\"local\"\nremote_share=\"usb1\"\nname=\"Local Storage 1\"\n"
				      "target_type=\"share\"\n";
	const std::string taskLocal = "[task_1]\ntarget_dir=\"d1\"\nenable_thumb=true\nlinkkey=\"k1\"\nsched_id=1\n"
				      "enable_delete=true\nbackup_folders=[\"/public\",\"/home\"]\nbackup_apps=[\"Lumarium\"]\n"
				      "max_qcf_version=1\nname=\"daily\"\nenable_meta=true\nrepo_id=1\n";
	const std::string repoNet = "[repo_2]\ntrans_type=\"rsync\"\nremote_pass=\"\"\nremote_share=\"bk\"\n"
				    "remote_addr=\"10.0.0.2\"\nremote_user=\"\"\nremote_rsync_compatible=true\n"
				    "name=\"Network Storage 2\"\nremote_ip=\"10.0.0.2\"\ntarget_type=\"share\"\n";
	const std::string taskNet = "[task_2]\ntarget_dir=\"n1\"\nenable_thumb=true\nlinkkey=\"nk\"\nsched_id=2\n"
				    "trans_compress=false\ndata_version=\"kyr_3_0\"\nenable_delete=true\n"
				    "backup_folders=[\"/docs\"]\ntrans_encrypt=false\nbackup_apps=[]\ntrans_delta=false\n"
				    "max_qcf_version=1\nname=\"n1\"\nenable_meta=true\nrepo_id=2\n";
	fx.expect_after({{kBackupConf, "\n" + repoLocal + taskLocal + repoNet + taskNet, 0600},
			 {kCrontab, kCrontabHead + "0\t3\t*\t*\t1,3\troot\t/tmp/vexoschedtask --run id=1\n"
						   "30\t2,8,14,20\t*\t*\t0,1,2,3,4,5,6\troot\t/tmp/vexoschedtask --run id=2\n"},
			 {kTasks, "[\\s\\S]*", 0644, 0, 0, true}},
			{kLocal, kNet}, {"/usr/vexo/etc/backup.last"});
	// The old files were moved aside by the conversion, each task with its schedule id.
	EXPECT_NE(fx.sb.read("/usr/vexo/etc/vexobackup/vexolocalbkp.conf").find("\tschedule_id=\"1\"\n"),
		  std::string::npos);
	for (int id : {1, 2}) {
		ReadTask got(fx, id);
		ASSERT_TRUE(got.found) << id;
		EXPECT_EQ(got.task.szCmd, "/usr/vexo/bin/vexobackup --backup " + std::to_string(id));
		EXPECT_EQ(got.task.canRunAppSameTime, 1);
	}
	EXPECT_FALSE(ReadTask(fx, 3).found);
}

} // namespace
} // namespace vexo::test::updater
