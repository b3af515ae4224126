// Configuration restore tasks in an appliance root, with the real tar and the real
// configuration-restore program: tasks made from archives, their liveness, the account
// conflicts and checks, the progress totals, and restores run to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "restore_fixture.hpp"
#include "testkit/log_lines.hpp"
#include "vexobackup/confbkp_import.h"

namespace vexo::test::backup {

namespace {

using VEXO::Backup::ImportTaskMgr;

// A current-format archive of this appliance at path.
void export_to(const std::string &path)
{
	ASSERT_EQ(VEXO::Backup::VEXOConfBkpExport(path.c_str()), 0);
}

// An archive of the entry top of folder dir packed with the real tar.
std::string pack(const std::string &name, const std::string &top, const std::string &dir = "/tmp/lay")
{
	const std::string out = "/tmp/up/" + name;
	fs::create_directories("/tmp/up");
	const auto r = testkit::run_program({"tar", "-czf", out, "-C", dir, top});
	EXPECT_EQ(r.status, 0) << r.err;
	return out;
}

// The files below dir with their contents, to show that nothing changed them.
[[maybe_unused]] std::string tree(const std::string &dir)
{
	std::string out;
	if (!fs::exists(dir))
		return out;
	for (const auto &e : fs::recursive_directory_iterator(dir)) {
		out += e.path().string();
		if (e.is_symlink())
			out += " -> " + fs::read_symlink(e.path()).string();
		else if (e.is_regular_file())
			out += " = " + testkit::read_file(e.path());
		out += "\n";
	}
	return out;
}

pid_t dead_pid()
{
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(0);
	::waitpid(pid, nullptr, 0);
	return pid;
}

TEST_F(RestoreTask, CreateRecognisesEveryVersionWord)
{
	export_to("/tmp/up/v4.qcf");
	fs::create_directories("/tmp/lay/Confbkp");
	ASSERT_EQ(DbCreate("/tmp/lay/Confbkp/_Vexo_ConfBkp.db"), 0);
	fs::create_directories("/tmp/lay/ConfigBkp");
	testkit::write_file("/tmp/lay/ConfigBkp/config_info", "conf_version=\"5\"\n");
	testkit::write_file("/tmp/up/raw.qcf", "a legacy raw backup\n");
	fs::create_directories("/tmp/lay/backup");
	testkit::write_file("/tmp/lay/backup/configbackup", "raw\n");
	fs::create_directories("/tmp/lay/other");
	fs::create_directories("/tmp/link");
	fs::create_symlink("/etc", "/tmp/link/ConfigBkp");
	const struct {
		std::string archive;
		int rc;
		std::string version;
	} cases[] = {
		{"/tmp/up/v4.qcf", 0, "confbkp_v4"},
		{pack("v3.qcf", "Confbkp"), 0, "confbkp_v3"},
		{pack("v2.qcf", "backup"), 0, "confbkp_v2"},
		{"/tmp/up/raw.qcf", 0, "confbkp_v1"},
		{pack("future.qcf", "ConfigBkp"), 0, "confbkp_future"},
		{pack("other.qcf", "other"), -1, "confbkp_unknown"},
		{pack("link.qcf", "ConfigBkp", "/tmp/link"), -1, "confbkp_unknown"},
	};
	for (const auto &c : cases) {
		int rc = 0;
		const std::string id = task_of(c.archive, &rc);
		ASSERT_EQ(id.rfind("confbkp_restore_", 0), 0u) << c.archive;
		EXPECT_EQ(rc, c.rc) << c.archive;
		std::string version;
		EXPECT_EQ(ImportTaskMgr::taskVersionGet(id, version), 0) << c.archive;
		EXPECT_EQ(version, c.version) << c.archive;
		EXPECT_EQ(property(id, "root"), "/tmp/confbkp/" + id);
		EXPECT_EQ(fs::status(property(id, "root")).permissions() & fs::perms::all, fs::perms::owner_all);
	}
	std::string version = "x";
	EXPECT_EQ(ImportTaskMgr::taskVersionGet("confbkp_restore_none", version), -1);
	EXPECT_EQ(version, "confbkp_unknown");
}

// A create that fails after its folder exists leaves the task with its root, so that the
// removal the caller owes removes both.
TEST_F(RestoreTask, RemoveAfterAFailedCreateRemovesTheFolderAndTheTask)
{
	fs::create_directories("/tmp/legacy");
	testkit::write_file("/tmp/legacy/_Vexo_UserBkp.db", "no raw file beside it\n");
	int rc = 0;
	const std::string id = task_of("/tmp/legacy", &rc);
	EXPECT_EQ(rc, -1);
	ASSERT_FALSE(id.empty());
	const std::string root = property(id, "root");
	ASSERT_EQ(root, "/tmp/confbkp/" + id);
	EXPECT_TRUE(fs::is_directory(root));
	EXPECT_EQ(ImportTaskMgr::taskRemove(id), 0);
	EXPECT_FALSE(fs::exists(root));
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists("@administrators", id));
	EXPECT_EQ(ImportTaskMgr::taskRemove(id), -1);
}

TEST_F(RestoreTask, AliveWhileItsCreatorRunsAndTheTaskIsNotFinished)
{
	const struct {
		std::string id;
		pid_t pid;
		bool finished;
		bool alive;
	} cases[] = {
		{"confbkp_bkp_live", ::getpid(), false, true},
		{"confbkp_bkp_done", ::getpid(), true, false},
		{"confbkp_bkp_dead", dead_pid(), false, false},
		{"confbkp_bkp_none", -1, false, false},
	};
	for (const auto &c : cases) {
		KYR::Task t("@administrators", c.id);
		if (c.pid != -1)
			t.setCreatePid(c.pid);
		if (c.finished)
			t.finish(false);
	}
	for (const auto &c : cases)
		EXPECT_EQ(ImportTaskMgr::IsTaskAlive(c.id), c.alive) << c.id;
	EXPECT_FALSE(ImportTaskMgr::IsTaskAlive("confbkp_bkp_missing"));
	EXPECT_TRUE(ImportTaskMgr::IsConfigBackingup());
	task("confbkp_bkp_live").remove();
	EXPECT_FALSE(ImportTaskMgr::IsConfigBackingup());
	// A live restore task is no backup.
	task("confbkp_restore_live").setCreatePid(::getpid());
	EXPECT_FALSE(ImportTaskMgr::IsConfigBackingup());
}

TEST_F(RestoreTask, ProgressTotalsCountTheRelatedServicesAndTheSharesOnce)
{
	const struct {
		std::vector<const char *> selection;
		std::vector<const char *> shares;
		int total;
	} cases[] = {
		{{"cifs"}, {"music", "docs"}, 2},
		{{"user", "share"}, {"music"}, 5},
		{{"user", "pure"}, {}, 1},
		{{}, {}, 0},
	};
	for (const auto &c : cases) {
		VLIBSZLIST *selection = VLIBCSzListAlloc(512), *shares = VLIBCSzListAlloc(512);
		for (const char *s : c.selection)
			VLIBCSzListPush(&selection, s);
		for (const char *s : c.shares)
			VLIBCSzListPush(&shares, s);
		EXPECT_EQ(ImportTaskMgr::statusInitV3("confbkp_restore_t", selection, shares), 0);
		EXPECT_EQ(task("confbkp_restore_t").getIntProperty("total_service_count", -1), c.total) << joined(selection);
		VLIBCSzListFree(selection);
		VLIBCSzListFree(shares);
	}
	for (const bool users : {false, true})
		for (const bool all : {false, true}) {
			EXPECT_EQ(ImportTaskMgr::statusInitV1V2("confbkp_restore_t", users, nullptr, all), 0);
			EXPECT_EQ(task("confbkp_restore_t").getIntProperty("total_service_count", -1),
				  (users ? 4 : 0) + (all ? 1 : 0));
		}
}

VLIBSZLIST *accounts_only()
{
	return list_of({"user", "group", "pure"});
}

// An archive of an appliance with one more account and group than the root starts with.
std::string backup_with_amy()
{
	Appliance a;
	a.users.push_back("amy:1030:$6$b$amy");
	a.groups.push_back("staff:102:amy,admin");
	a.lay();
	export_to("/tmp/up/a.qcf");
	Appliance{}.lay();
	return "/tmp/up/a.qcf";
}

TEST_F(RestoreTask, StartStopsTheServicesAroundTheImportAndFinishesTheTask)
{
	const std::string id = task_of(backup_with_amy());
	VLIBSZLIST *selection = accounts_only();
	EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0);
	VLIBCSzListFree(selection);
	EXPECT_EQ(stop_start(), (std::vector<std::string>{"VLIBNetService\t0x7C7ED7FD\t1",
							  "VLIBServiceTypePauseByReason\t16\tvexobackup-import-conf",
							  "VEXOVexologd\t0",
							  "VLIBServiceTypeResumeByReason\t16\tvexobackup-import-conf",
							  "VLIBNetService\t0x7C7ED7FD\t2"}));
	// The accounts were written between the stop and the start.
	const std::string j = journal();
	const auto stop = j.find("VLIBServiceTypePauseByReason"), start = j.find("VLIBServiceTypeResumeByReason");
	const auto user = j.find("VEXOUserSet"), group = j.find("VEXOGroupSet");
	EXPECT_LT(stop, user);
	EXPECT_LT(user, group);
	EXPECT_LT(group, start);
	EXPECT_NE(testkit::read_file("/etc/passwd").find("amy:x:1030:"), std::string::npos);
	KYR::Task t = task(id);
	EXPECT_TRUE(t.isFinished());
	EXPECT_EQ(t.getStringProperty("status", ""), "starting_system_service");
	// 5 to start, 10 for the stop, the two services 32.5 each, then the start's 20.
	EXPECT_EQ(t.getProperty("percentage").asDouble(), 80);
	EXPECT_EQ(t.getProperty("next_percentage").asDouble(), 100);
	EXPECT_EQ(t.getIntProperty("current_service_count", -1), 2);
	EXPECT_EQ(t.getIntProperty("total_service_count", -1), 2);
	EXPECT_EQ(t.getProperty("current_service")["id"].asString(), "group");
	EXPECT_FALSE(t.hasProperty("err_code"));
	EXPECT_FALSE(t.hasProperty("failed_services"));
	EXPECT_EQ(t.getCreatePid(), ::getpid());
	const auto texts = event_texts(1);
	EXPECT_NE(std::find(texts.begin(), texts.end(), "restored"), texts.end());
}

TEST_F(RestoreTask, FastStartLeavesTheServicesRunning)
{
	const std::string id = task_of(backup_with_amy());
	VLIBSZLIST *selection = accounts_only();
	EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, true), 0);
	VLIBCSzListFree(selection);
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
	EXPECT_NE(testkit::read_file("/etc/passwd").find("amy:x:1030:"), std::string::npos);
	KYR::Task t = task(id);
	EXPECT_TRUE(t.isFinished());
	EXPECT_EQ(t.getStringProperty("status", ""), "restoring_service");
	EXPECT_EQ(t.getProperty("percentage").asDouble(), 37.5);
	EXPECT_EQ(t.getProperty("next_percentage").asDouble(), 70);
}

} // namespace

} // namespace vexo::test::backup
