// Bandwidth rules, quotas, storage reports and scheduled tasks in a configuration backup: what
// the export writes, what the restore sets for the accounts it brings back, how failures of
// single accounts or applies are reported, and the service table as a whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mount.h>

#include "service_record.hpp"
#include "settings_fixture.hpp"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/confbkp_share.h"
#include "vexoos/bandwidth.h"
#include "vexoos/quota.h"
#include "vexoos/report.h"
#include "vexoos/sched.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"

namespace vexo::test::backup {

namespace {

// Neither this rate nor its half, 549755813888, fits in 32 bits, so a rate cut to 32 bits on the
// way through the backup would show.
constexpr unsigned long long kTera = 1ULL << 40;

// Stores one rule through the system library. The second upload rate is half the first, rounded
// down (9 gives 4), and the second download rate stays 0, so mixed-up columns are noticed. The
// plan must fit the fixed schedulePlan array.
void rule(int kind, uint32_t id, int protocol, int state, unsigned long long up, unsigned long long down,
	  const char *plan = "")
{
	VEXOBANDWIDTHCONF c{};
	c.kind = kind;
	c.id = id;
	c.protocol = protocol;
	c.state = state;
	c.uploadRate = up;
	c.downloadRate = down;
	c.uploadRate2 = up / 2;
	std::strcpy(c.schedulePlan, plan);
	ASSERT_EQ(VEXOBandwidthConfSetByID(&c), 0);
}

// "state up down up2 down2 plan" of the stored rule.
std::string rule_of(int kind, uint32_t id, int protocol)
{
	// With no plan the result ends in a space, which is why expected strings such as "2 0 0 0 0 "
	// have one.
	VEXOBANDWIDTHCONF c;
	EXPECT_EQ(VEXOBandwidthConfGetByID(kind, id, protocol, &c), 0);
	return std::to_string(c.state) + " " + std::to_string(c.uploadRate) + " " + std::to_string(c.downloadRate) +
	       " " + std::to_string(c.uploadRate2) + " " + std::to_string(c.downloadRate2) + " " + c.schedulePlan;
}

using Bandwidth = Settings;

TEST_F(Bandwidth, RulesOfTheirOwnRoundTripUnderTheRestoredNameAndTheRestFallBack)
{
	// State 0 means there is nothing to export for this protocol; the FTP rule of the same user
	// does get a row.
	rule(VEXO_BANDWIDTH_USER, 1026, VEXO_BANDWIDTH_FOLIARIUM, 0, 5, 5);
	rule(VEXO_BANDWIDTH_USER, 1026, VEXO_BANDWIDTH_FTP, 1, kTera, 7, "0011");
	rule(VEXO_BANDWIDTH_GROUP, 1100, VEXO_BANDWIDTH_RSYNC, 3, 9, 10);
	// Rows are keyed by account name and protocol number, not by uid. That lets the import below
	// give amy's rules to an account with another name and uid.
	ASSERT_EQ(VEXOConfbkpBandwidthExport(ctx), 0);
	EXPECT_EQ(rows("select * from confbkp_user_bandwidth_table"), "amy|4|1|1099511627776|7|549755813888|0|0011\n")
		<< "the state-0 rule and the accounts without rules leave no row";
	EXPECT_EQ(rows("select * from confbkp_group_bandwidth_table"), "dev|8|3|9|10|4|0|\n");

	// amy comes back as amy_1 (uid 1030), which has a stale rule for webdav.
	rule(VEXO_BANDWIDTH_USER, 1030, VEXO_BANDWIDTH_WEBDAV, 1, 1, 1);
	// The third argument maps the name in the backup to the restored one, so amy's rows must end
	// up at uid 1030.
	restoring({{"amy", 1026}}, {{"dev", 1100}}, {{"amy", "amy_1"}});
	ASSERT_EQ(VEXOConfbkpBandwidthImport(ctx), 0);
	EXPECT_EQ(rule_of(VEXO_BANDWIDTH_USER, 1030, VEXO_BANDWIDTH_FTP), "1 1099511627776 7 549755813888 0 0011");
	// Each protocol without a row is written as state 2 with zero rates. That is what clears the
	// stale webdav rule; setting only the rows of the backup would leave it in force.
	for (int p : {VEXO_BANDWIDTH_FOLIARIUM, VEXO_BANDWIDTH_WEBDAV, VEXO_BANDWIDTH_RSYNC})
		EXPECT_EQ(rule_of(VEXO_BANDWIDTH_USER, 1030, p), "2 0 0 0 0 ") << p;
	EXPECT_EQ(rule_of(VEXO_BANDWIDTH_GROUP, 1100, VEXO_BANDWIDTH_RSYNC), "3 9 10 4 0 ");
	EXPECT_EQ(rule_of(VEXO_BANDWIDTH_GROUP, 1100, VEXO_BANDWIDTH_FTP), "2 0 0 0 0 ");
}

TEST_F(Bandwidth, ABackupWithoutTheGroupTableRestoresUsersOnly)
{
	sql("insert into confbkp_user_bandwidth_table values('bob','2','1','20','30','0','0','')");
	sql("drop table confbkp_group_bandwidth_table");
	// The group dev is among the restored accounts on purpose: without its table it must get no
	// rule at all, not even the state 2 fallback.
	restoring({{"bob", 1027}}, {{"dev", 1100}});
	ASSERT_EQ(VEXOConfbkpBandwidthImport(ctx), 0);
	EXPECT_EQ(rule_of(VEXO_BANDWIDTH_USER, 1027, VEXO_BANDWIDTH_WEBDAV), "1 20 30 0 0 ");
	// The 2 after the function name limits the search to calls for groups, since bob's own calls
	// are in the journal as well.
	EXPECT_EQ(journal().find("VEXOBandwidthConfSetByID\t2\t"), std::string::npos) << "no group rule was set";
}

TEST_F(Bandwidth, AFailingAccountIsReportedAtTheEndAndTheOthersStillRestore)
{
	sql("insert into confbkp_user_bandwidth_table values('amy','1','1','1','1','0','0','')");
	sql("insert into confbkp_user_bandwidth_table values('bob','1','1','2','2','0','0','')");
	sql("insert into confbkp_user_bandwidth_table values('ghost','1','1','3','3','0','0','')");
	// bob comes last, so his rule is only set if the import goes on past both failures.
	restoring({{"amy", 1026}, {"ghost", 1200}, {"bob", 1027}});
	// The first call fails, and amy is first in the list, so the failure is hers. ghost fails in a
	// different way, with its own message.
	fail("VEXOBandwidthConfSetByID", 1);
	EXPECT_EQ(VEXOConfbkpBandwidthImport(ctx), -1);
	EXPECT_TRUE(said("confbkp_bandwidth.cpp:N UserBandwidthInfoSet fail, user : amy"));
	EXPECT_TRUE(said("confbkp_bandwidth.cpp:N VEXOConfbkpBandwidthImportItem() failed, user=[ghost]"));
	EXPECT_EQ(rule_of(VEXO_BANDWIDTH_USER, 1027, VEXO_BANDWIDTH_FOLIARIUM), "1 2 2 0 0 ");
}

TEST_F(Bandwidth, BadRowsFailTheItem)
{
	// Each row spoils one column, with NULL or a text that is no number, and names the message
	// expected for it.
	struct Case {
		const char *row, *message;
	} cases[] = {
		{"'amy',NULL,'1','1','1','0','0',''", "Got a bad protocol_type!"},
		{"'amy','1',NULL,'1','1','0','0',''", "Got a bad state!"},
		{"'amy','1','1','x','1','0','0',''", "Got a bad upload_rate!"},
		{"'amy','1','1','1',NULL,'0','0',''", "Got a bad download_rate!"},
	};
	restoring({{"amy", 1026}});
	for (const Case &c : cases) {
		sql("delete from confbkp_user_bandwidth_table");
		sql(std::string("insert into confbkp_user_bandwidth_table values(") + c.row + ")");
		EXPECT_EQ(VEXOConfbkpBandwidthImport(ctx), -1) << c.row;
		EXPECT_TRUE(said(std::string("confbkp_bandwidth.cpp:N ") + c.message)) << c.row;
	}
	// Checked after all four cases: the rows are read in full before the first rule is set, so a
	// bad one does not even cause the fallback rules to be written.
	EXPECT_EQ(journal().find("VEXOBandwidthConfSetByID"), std::string::npos) << "nothing of a bad item is set";
}

// Internal volumes 1 and 2 mounted as tmpfs of this root.
class Quota : public Settings {
protected:
	void SetUp() override
	{
		Settings::SetUp();
		std::filesystem::create_directories("/run/vexostorage");
		// Ties the device names tmpfs and tmpfs2 to volumes 1 and 2. Tests set quotas by device,
		// while the backup stores the volume number.
		testkit::write_file("/run/vexostorage/volumetab", "tmpfs /volume1 normal none loc-internal cnr-internal\n"
								  "tmpfs2 /volume2 normal none loc-internal cnr-internal\n");
		for (const char *v : {"/volume1", "/volume2"}) {
			std::filesystem::create_directories(v);
			// Mounting needs the matching privilege in the test's root; without it SetUp stops
			// here and the test body does not run.
			ASSERT_EQ(::mount("tmpfs", v, "tmpfs", 0, "size=1m"), 0);
		}
	}
	// Sets one user's limit on one device. The limit is a float, which is what makes the
	// truncation test possible.
	static void set(const char *user, const char *device, float limit)
	{
		VEXOQUOTA q{};
		q.limit = limit;
		ASSERT_EQ(VEXOQuotaSet(user, device, &q, 1), 0);
	}
};

TEST_F(Quota, LimitsAreKeptTruncatedAndRestoredUnderTheNewNameButNeverForAdmin)
{
	set("amy", "tmpfs2", 1234.75f);
	set("admin", "tmpfs", 50);
	ASSERT_EQ(VEXOConfbkpQuotaExport(ctx), 0);
	// The fraction is cut off, not rounded: 1234.75 becomes 1234. Zero quotas are filtered out
	// here because the export writes a row for them too, as the count of 10, five users on two
	// volumes, shows.
	EXPECT_EQ(rows("select * from confbkp_user_quota_tb where quota != 0 order by user_name"),
		  "admin|1|50\namy|2|1234\n");
	EXPECT_EQ(rows("select count(*) from confbkp_user_quota_tb"), "10\n") << "every user on both volumes";

	// Volume 3 does not exist on this system; its row must be skipped with a message and must not
	// fail the import.
	sql("insert into confbkp_user_quota_tb values('amy','3','77')");
	// Empties the stored quotas, so whatever is found afterwards was set by the import.
	testkit::write_file("/var/lib/vexoos/quota", "");
	restoring({{"admin", 1024}, {"amy", 1026}}, {}, {{"amy", "amy_1"}});
	ASSERT_EQ(VEXOConfbkpQuotaImport(ctx), 0);
	// admin is among the restored accounts and has a quota of 50 in the backup, yet gets no entry.
	// amy's zero on volume 1 is set like any other limit.
	EXPECT_EQ(state("quota"), "amy_1\ttmpfs\t0\namy_1\ttmpfs2\t1234\n");
	EXPECT_TRUE(said("confbkp_quota.cpp:N volume doesn't exist, skip restore volume 3 quota"));
}

TEST_F(Quota, UnsupportedOrVolumelessSystemsAndFailedAppliesStillSucceed)
{
	sql("insert into confbkp_user_quota_tb values('bob','1','5')");
	restoring({{"bob", 1027}});
	// A limit that cannot be applied is logged and the item still succeeds, unlike bandwidth,
	// where the same kind of failure gives -1.
	fail("VEXOQuotaSet", 1);
	EXPECT_EQ(VEXOConfbkpQuotaImport(ctx), 0);
	EXPECT_TRUE(said("confbkp_quota.cpp:N Fail to VEXOQuotaGet for user :bob in volume 1"));

	// Without quota support both directions return 0 and do nothing: the single row counted below
	// is the one inserted above, not an exported one.
	testkit::write_file("/var/lib/vexoos/quota_support", "0\n");
	EXPECT_EQ(VEXOConfbkpQuotaExport(ctx), 0);
	EXPECT_EQ(VEXOConfbkpQuotaImport(ctx), 0);
	EXPECT_TRUE(said("confbkp_quota.cpp:N no support quota"));
	EXPECT_TRUE(said("confbkp_quota.cpp:N Not support Quota"));
	EXPECT_EQ(rows("select count(*) from confbkp_user_quota_tb"), "1\n");

	// The limit "x" is no number. An unreadable backup is an error even though a failed apply is
	// not. Support is switched on again first, because the import succeeds without it.
	sql("insert into confbkp_user_quota_tb values('bob','1','x')");
	testkit::write_file("/var/lib/vexoos/quota_support", "1\n");
	EXPECT_EQ(VEXOConfbkpQuotaImport(ctx), -1) << "the backup's rows cannot be read";
	EXPECT_TRUE(said("confbkp_quota.cpp:N Got a bad quota!"));
}

using Report = Settings;

TEST_F(Report, ProfilesRoundTripAndAnUnsafeNameIsOnlyLogged)
{
	ASSERT_EQ(VexoDarProfileSaveByJson("weekly", "{\"mail\": \"ops@example\", \"days\": \"7\"}"), 0);
	ASSERT_EQ(VEXOConfbkpReportExport(ctx), 0);
	// The profile comes out with its keys sorted and without spaces, so the text differs from what
	// was saved although the content is the same.
	EXPECT_EQ(rows("select * from confbkp_storage_report_table"),
		  "weekly|{\"days\":\"7\",\"mail\":\"ops@example\"}\n");

	// With the whole directory gone, the import has to create it again before it can write the
	// weekly profile.
	std::filesystem::remove_all("/var/lib/vexoos/report");
	// A profile name becomes part of a file name, so one with path steps in it is refused. The
	// refusal is logged, and the import goes on and returns 0.
	sql("insert into confbkp_storage_report_table values('../../../etc/evil', '{}')");
	sql("insert into confbkp_storage_report_table values('', '{}')");
	ASSERT_EQ(VEXOConfbkpReportImport(ctx), 0);
	EXPECT_EQ(state("report/weekly.json"), "{\"days\":\"7\",\"mail\":\"ops@example\"}");
	EXPECT_FALSE(testkit::exists("/etc/evil.json"));
	EXPECT_TRUE(said("confbkp_report.cpp:N Save config failed, profile=[../../../etc/evil], json=[{}]"));
}

using Scheduler = Settings;

// Saves a task that runs a harmless command and returns its id. With an app name it counts as a
// built-in application's task; with null it is a user's own.
int save_task(const char *name, const char *app)
{
	VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
	EXPECT_NE(t, nullptr);
	VEXOSchedCTaskSetName(t, name);
	VEXOSchedCTaskSetCommand(t, "/usr/bin/true");
	if (app)
		VEXOSchedCTaskSetApp(t, app);
	EXPECT_EQ(VEXOSchedTaskSave(t), 0);
	// The id is copied out before the task is freed.
	const int id = t->id;
	VEXOSchedTaskFree(t);
	return id;
}

// Joins the task names in list order, each followed by a space, or by "(app) " for a built-in
// application's task. The list is freed whether or not the query succeeded.
std::string task_names()
{
	VEXO_SCHED_TASK *list = nullptr;
	std::string out;
	if (VEXOSchedTaskListGet(&list, nullptr) >= 0)
		for (VEXO_SCHED_TASK *t = list; t; t = VEXOSchedTaskNext(t))
			out += std::string(t->szName) + (VEXOSchedTaskIsBuildInApp(t) ? "(app) " : " ");
	VEXOSchedTaskListFree(&list);
	return out;
}

// The stored form of the task of id.
std::string stored(int id)
{
	// Starts as an empty string, so a failed conversion returns "" and not the contents of an
	// unset buffer.
	char json[8192] = "";
	EXPECT_GE(VEXOSchedTaskConvertToJsonById(id, json, sizeof json), 0) << id;
	return json;
}

TEST_F(Scheduler, OnlyBuiltInApplicationTasksGoOutAndTheirScheduleComesBack)
{
	testkit::write_file("/etc/crontab", "");
	save_task("mine", nullptr);
	const int id = save_task("disk test", "VEXO.Storage");
	ASSERT_EQ(VEXOConfbkpSchedulerExport(ctx), 0);
	// Only the application's task is exported; "mine" was saved as well but leaves no row.
	ASSERT_EQ(rows("select id from confbkp_scheduler_table"), std::to_string(id) + "\n");
	const std::string json = rows("select json_config from confbkp_scheduler_table");
	// Taken before the task is changed below. The import has to bring the stored form back to
	// exactly this text.
	const std::string exported = stored(id);

	// Changed here after the backup: the restore puts its schedule back.
	VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
	ASSERT_EQ(VEXOSchedTaskLoad(id, t), 0);
	VEXOSchedCTaskSetRunHour(t, 5);
	VEXOSchedCTaskSetEnabled(t, 0);
	ASSERT_EQ(VEXOSchedTaskSave(t), 0);
	VEXOSchedTaskFree(t);

	// A backup that carries a user's own task: a command that would run as root.
	char own[8192];
	VEXO_SCHED_TASK *list = nullptr;
	ASSERT_GE(VEXOSchedTaskListGet(&list, nullptr), 2);
	// Picks the user's task wherever it stands in the list of two.
	VEXO_SCHED_TASK *mine = VEXOSchedTaskIsBuildInApp(list) ? VEXOSchedTaskNext(list) : list;
	ASSERT_GE(VEXOSchedTaskConvertToJson(mine, own, sizeof own), 0);
	// The task is an element of this list, so it has to be converted to JSON before the list is
	// freed.
	VEXOSchedTaskListFree(&list);
	// The JSON is joined into the statement as it is, which works only while it holds no single
	// quote.
	sql("insert into confbkp_scheduler_table values('900', '" + std::string(own) + "')");
	sql("insert into confbkp_scheduler_table values('901', 'not json')");
	sql("insert into confbkp_scheduler_table values('-1', '" + std::string(own) + "')");
	// Rows that are no usable application task are skipped one by one and do not fail the import.
	ASSERT_EQ(VEXOConfbkpSchedulerImport(ctx), 0);
	EXPECT_EQ(task_names(), "disk test(app) mine ") << "no task came or went";
	EXPECT_EQ(stored(id), exported);
	EXPECT_TRUE(said("confbkp_scheduler.cpp:N not a task of a built-in application, skipped, id=[900]"));
	EXPECT_TRUE(said("confbkp_scheduler.cpp:N not a task of a built-in application, skipped, id=[901]"));
	EXPECT_NE(json, "");
}

TEST_F(Scheduler, ARowGivesOnlyItsScheduleAndOnlyToItsApplicationsOwnTask)
{
	testkit::write_file("/etc/crontab", "");
	const int app = save_task("disk test", "VEXO.Storage");
	const int mine = save_task("mine", nullptr);
	// Compared again after the import to show that a user's task is left untouched, schedule
	// included.
	const std::string mineBefore = stored(mine);

	// Rows that would make root run a command of the archive's: as the application's task, as
	// a user's task of this system, as a task this system lacks and as another application's.
	const struct {
		int id;
		const char *app;
	} kRows[] = {{app, "VEXO.Storage"}, {mine, "VEXO.Storage"}, {9, "VEXO.Storage"}, {app, "VEXO.Other"}};
	// All four rows carry the same weekly schedule, together with a command, owner and arguments
	// of their own. Only the first names both an existing id and the application that task belongs
	// to.
	for (const auto &row : kRows) {
		VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
		ASSERT_NE(t, nullptr);
		VEXOSchedCTaskSetID(t, row.id);
		VEXOSchedCTaskSetApp(t, row.app);
		VEXOSchedCTaskSetAppArgs(t, "--evil");
		VEXOSchedCTaskSetOwner(t, 1027);
		VEXOSchedCTaskSetCommand(t, "touch /tmp/pwned");
		VEXOSchedCTaskSetTypeWeekly(t);
		// The days start at position 0, so the ones at positions 1 and 5 become "1,5" in the
		// crontab line expected below.
		VEXOSchedCTaskSetWeek(t, "0100010");
		VEXOSchedCTaskSetRunHour(t, 3);
		VEXOSchedCTaskSetRunMin(t, 30);
		char json[8192];
		ASSERT_GE(VEXOSchedTaskConvertToJson(t, json, sizeof json), 0);
		VEXOSchedTaskFree(t);
		sql("insert into confbkp_scheduler_table values('" + std::to_string(row.id) + "', '" + json + "')");
	}
	ASSERT_EQ(VEXOConfbkpSchedulerImport(ctx), 0);

	// The task saved last comes first in this list, whereas the crontab below has the lower id
	// first.
	EXPECT_EQ(task_names(), "mine disk test(app) ");
	EXPECT_EQ(stored(mine), mineBefore);
	VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
	ASSERT_EQ(VEXOSchedTaskLoad(app, t), 0);
	// Command, owner, application, arguments and name are still those of the task on this system;
	// just the type, the days, the hour and the minute come from the row.
	EXPECT_STREQ(t->szCmd, "/usr/bin/true");
	EXPECT_EQ(t->owner, 0u);
	EXPECT_STREQ(t->szApp, "VEXO.Storage");
	EXPECT_STREQ(t->szAppArgs, "");
	EXPECT_STREQ(t->szName, "disk test");
	EXPECT_EQ(t->type, VEXO_SCHED_TYPE_WEEKLY);
	EXPECT_STREQ(t->szWeek, "0100010");
	EXPECT_EQ(t->runHour, 3u);
	EXPECT_EQ(t->runMin, 30u);
	VEXOSchedTaskFree(t);
	// The application's task has moved to 03:30 on days 1 and 5, while the user's task keeps its
	// 00:00 every day.
	EXPECT_EQ(testkit::read_file("/etc/crontab"), "30\t3\t*\t*\t1,5\troot\t/tmp/vexoschedtask --run id=" +
							  std::to_string(app) + "\n0\t0\t*\t*\t*\troot\t/tmp/vexoschedtask --run id=" +
							  std::to_string(mine) + "\n");
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/scheduled_tasks").find("dG91Y2gg"), std::string::npos)
		<< "the archive's command is stored nowhere";
	// Id and application must both match. Task 2 exists but is the user's, task 9 does not exist,
	// and task 1 belongs to another application than the row says.
	for (const char *line : {"confbkp_scheduler.cpp:N no task [2] of application [VEXO.Storage] on this system, skipped",
				 "confbkp_scheduler.cpp:N no task [9] of application [VEXO.Storage] on this system, skipped",
				 "confbkp_scheduler.cpp:N no task [1] of application [VEXO.Other] on this system, skipped"})
		EXPECT_TRUE(said(line)) << line;
}

TEST_F(Settings, BackupsWithoutTheTablesImportNothingAndSucceed)
{
	sql("drop table confbkp_storage_report_table");
	sql("drop table confbkp_scheduler_table");
	EXPECT_EQ(VEXOConfbkpReportImport(ctx), 0);
	EXPECT_EQ(VEXOConfbkpSchedulerImport(ctx), 0);
	// Matches the save functions of both profiles and tasks, so one search covers the two imports.
	EXPECT_EQ(journal().find("Save"), std::string::npos);
	// A missing table is accepted, but a row whose id is NULL makes the import fail, in contrast
	// to the rows with an id that are merely skipped.
	sql("create table confbkp_scheduler_table(id TEXT, json_config TEXT)");
	sql("insert into confbkp_scheduler_table values(NULL, '{}')");
	EXPECT_EQ(VEXOConfbkpSchedulerImport(ctx), -1);
	EXPECT_TRUE(said("confbkp_scheduler.cpp:N cannot get scheduler task id!, row=1"));
}

// Runs without a fixture, since it only compares a constant table. The order of the rows is part
// of what is checked.
TEST(Routines, EveryRowStandsInTheTablesOrderWithItsTextFunctionsAndEvent)
{
	struct Row {
		const char *key, *text;
		CONFBKP_FUNC exportFn, importFn;
		unsigned event;
	};
	// Two rows stand out: "share" has no import function, and "workgroup" is given an export
	// function used by no other row.
	const Row table[] = {
		{"user", "controlpanel:leaf_user", VEXOConfbkpUserExport, VEXOConfbkpUserImport, 0x12100012},
		{"group", "controlpanel:leaf_group", VEXOConfbkpGroupExport, VEXOConfbkpGroupImport, 0x12100014},
		{"share", "tree:leaf_sharefolder", VEXOConfbkpShareExport, nullptr, 0x1210000c},
		{"app_privilege", "tree:leaf_appprivilege", VEXO::Backup::VEXOConfbkpAppPrivilegeExport,
		 VEXO::Backup::VEXOConfbkpAppPrivilegeImport, 0x12100128},
		{"volume_quota", "confbackup:user_quota_desc", VEXOConfbkpQuotaExport, VEXOConfbkpQuotaImport, 0x12100129},
		{"app_bandwidth", "bandwidth:bandwidth_settings", VEXOConfbkpBandwidthExport, VEXOConfbkpBandwidthImport,
		 0x1210012a},
		{"workgroup_domain_ldap", "confbackup:confbkp_domain_ldap", VEXOConfbkpAdLdapExport, VEXOConfbkpAdLdapImport,
		 0x1210012b},
		{"workgroup", "network:wnds_group", VEXOConfEmptyExport, VEXOConfbkpWorkGroupImport, 0x12100118},
		{"homeservice", "confbackup:confbkp_home_service", VEXOConfbkpHomeServiceExport, VEXOConfbkpHomeServiceImport,
		 0x1210011e},
		{"passwdstrength", "passwd:passwd_strength_title", VEXOConfbkpPasswdStrengthExport,
		 VEXOConfbkpPasswdStrengthImport, 0x1210011f},
		{"cifs", "network:wnds_file_service", VEXOConfbkpCIFSExport, VEXOConfbkpCIFSImport, 0x1210011a},
		{"afp", "network:apple_subject", VEXOConfbkpAFPExport, VEXOConfbkpAFPImport, 0x1210011b},
		{"nfs", "tree:leaf_nfs", VEXOConfbkpNFSExport, VEXOConfbkpNFSImport, 0x1210011c},
		{"ftp", "tree:leaf_ftp", VEXOConfbkpFTPExport, VEXOConfbkpFTPImport, 0x12100018},
		{"netbkp", "tree:leaf_netbkpservice", VEXOConfbkpNetBkpExport, VEXOConfbkpNetBkpImport, 0x1210011d},
		{"webdav", "tree:leaf_webdav", VEXOConfbkpWebDAVExport, VEXOConfbkpWebDAVImport, 0x12100120},
		{"webservice", "controlpanel:leaf_service", VEXOConfbkpWebServiceExport, VEXOConfbkpWebServiceImport,
		 0x12100121},
		{"snmp", "tree:leaf_snmp", VEXOConfbkpSNMPExport, VEXOConfbkpSNMPImport, 0x12100125},
		{"scheduler", "confbackup:confbkp_task_scheduler", VEXOConfbkpSchedulerExport, VEXOConfbkpSchedulerImport,
		 0x12100126},
		{"diskreport", "confbackup:confbkp_disk_report", VEXOConfbkpReportExport, VEXOConfbkpReportImport, 0x12100127},
	};
	constexpr std::size_t kRows = sizeof table / sizeof table[0];
	static_assert(kRows == 20);
	std::size_t i = 0;
	// Stops at whichever table ends first. A routine table that is too short leaves the index
	// below 20 and fails the check after the loop; one that is too long has a key where the end
	// row is expected.
	for (; grgConfbkpRoutine[i].szKey && i < kRows; i++) {
		const CONFBKP_ROUTINE &r = grgConfbkpRoutine[i];
		const Row &want = table[i];
		EXPECT_STREQ(r.szKey, want.key) << "row " << i + 1;
		EXPECT_STREQ(r.szText, want.text) << want.key;
		EXPECT_EQ(r.exportFn, want.exportFn) << want.key;
		EXPECT_EQ(r.importFn, want.importFn) << want.key;
		EXPECT_EQ(r.logEvent, want.event) << want.key;
	}
	EXPECT_EQ(i, kRows);
	// Code that walks the table stops at the null key, so an empty row has to follow the last
	// service.
	const CONFBKP_ROUTINE &end = grgConfbkpRoutine[i];
	EXPECT_EQ(end.szKey, nullptr);
	EXPECT_EQ(end.szText, nullptr);
	EXPECT_EQ(end.exportFn, nullptr);
	EXPECT_EQ(end.importFn, nullptr);
	EXPECT_EQ(end.logEvent, 0u);
}

// The restore's orders derived from the registered services, and every registered service in
// the routine table.
TEST(Routines, TheImportAndPortOrdersAreTheRestoresOwn)
{
	using vexo::confbkp::ConfbkpService;
	// Reduces an order to its keys, so that a mismatch is printed as readable names.
	auto keys = [](const vexo::confbkp::ServiceOrder &order) {
		std::vector<std::string> out;
		for (const ConfbkpService *s : order)
			out.push_back(s->key);
		return out;
	};
	const vexo::confbkp::Services all = vexo::confbkp::services();
	// This order differs from the routine table: quotas, privileges and bandwidth come before the
	// shares, and NFS before AFP. It has 18 entries, as "workgroup_domain_ldap" and "workgroup"
	// are not part of it.
	EXPECT_EQ(keys(vexo::confbkp::import_order(all)),
		  (std::vector<std::string>{"user", "group", "volume_quota", "app_privilege", "app_bandwidth", "share",
					    "homeservice", "cifs", "nfs", "afp", "ftp", "netbkp", "webdav", "webservice",
					    "passwdstrength", "snmp", "scheduler", "diskreport"}));
	// Just four services take part here, and "netbkp" comes last although it is imported right
	// after "ftp".
	EXPECT_EQ(keys(vexo::confbkp::port_order(all)),
		  (std::vector<std::string>{"ftp", "webdav", "webservice", "netbkp"}));
	// Counts up to the null key, so the end row itself is not included in the comparison.
	std::size_t rows = 0;
	while (grgConfbkpRoutine[rows].szKey)
		rows++;
	EXPECT_EQ(rows, all.size()) << "a registered service is missing from the routine table";
	// Only the shared folders are restored by the driver itself, and only they take the share list.
	for (const ConfbkpService *s : all)
		EXPECT_EQ(s->importFn == nullptr, s->shareImport != nullptr) << s->key;
}

} // namespace

} // namespace vexo::test::backup
