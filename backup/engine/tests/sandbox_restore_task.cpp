// Configuration restore tasks in an appliance root, with the real tar and the real
// configuration-restore program: tasks made from archives, their liveness, the account
// conflicts and checks, the progress totals, and restores run to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "legacy_writer.hpp"
#include "restore_fixture.hpp"
#include "service_record.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "vexobackup/confbkp_import.h"
#include "vexoos/share.h"
#include "vexosdk/acl.h"

namespace vexo::test::backup {

namespace {

using VEXO::Backup::ImportTaskMgr;

// A current-format archive of this appliance at path.
void export_to(const std::string &path)
{
	// A failed ASSERT leaves only this helper, not the test that called it. The test then goes on
	// without the archive and fails at its own checks.
	ASSERT_EQ(VEXO::Backup::VEXOConfBkpExport(path.c_str()), 0);
}

// An archive of the entry top of folder dir packed with the real tar.
std::string pack(const std::string &name, const std::string &top, const std::string &dir = "/tmp/lay")
{
	// With -C the entry is stored under the bare name top, without the path of dir, which is the
	// layout the version check looks at. The check is an EXPECT because ASSERT cannot be used in a
	// function that returns a value.
	const std::string out = "/tmp/up/" + name;
	fs::create_directories("/tmp/up");
	const auto r = testkit::run_program({"tar", "-czf", out, "-C", dir, top});
	EXPECT_EQ(r.status, 0) << r.err;
	return out;
}

// The files below dir with their contents, to show that nothing changed them.
std::string tree(const std::string &dir)
{
	// A missing folder and an empty one both give an empty string, so a comparison of two results
	// cannot tell them apart.
	std::string out;
	if (!fs::exists(dir))
		return out;
	// The iterator does not descend through links to folders. Links are tested first and written
	// with their target, because is_regular_file would follow them and record the target's content
	// instead.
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

TEST_F(RestoreTask, CreateRecognisesEveryVersionWord)
{
	export_to("/tmp/up/v4.qcf");
	fs::create_directories("/tmp/lay/Confbkp");
	ASSERT_EQ(DbCreate("/tmp/lay/Confbkp/_Vexo_ConfBkp.db"), 0);
	fs::create_directories("/tmp/lay/ConfigBkp");
	// A version number above the current format must come out as "confbkp_future": the task is
	// still made, with result 0, and the refusal is left to the later steps.
	testkit::write_file("/tmp/lay/ConfigBkp/config_info", "conf_version=\"5\"\n");
	testkit::write_file("/tmp/up/raw.qcf", "a legacy raw backup\n");
	fs::create_directories("/tmp/lay/backup");
	testkit::write_file("/tmp/lay/backup/configbackup", "raw\n");
	fs::create_directories("/tmp/lay/other");
	fs::create_directories("/tmp/link");
	// The entry has the right name but is a link to /etc. It must be refused as unknown and not
	// followed.
	fs::create_symlink("/etc", "/tmp/link/ConfigBkp");
	// pack() runs while this table is being built, so every folder it names has to be laid before
	// this point. rc is the result of making the task.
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
		// Even a refused archive leaves a task with an id and a version word, which the caller can
		// ask for and must remove.
		ASSERT_EQ(id.rfind("confbkp_restore_", 0), 0u) << c.archive;
		EXPECT_EQ(rc, c.rc) << c.archive;
		std::string version;
		EXPECT_EQ(ImportTaskMgr::taskVersionGet(id, version), 0) << c.archive;
		EXPECT_EQ(version, c.version) << c.archive;
		EXPECT_EQ(property(id, "root").rfind("/tmp/confbkp/" + id + ".", 0), 0u);
		// The mask drops the file type bits and keeps the mode, which must be exactly 0700: an
		// unpacked backup holds account data.
		EXPECT_EQ(fs::status(property(id, "root")).permissions() & fs::perms::all, fs::perms::owner_all);
	}
	// The starting value "x" shows that the version is written even when the call fails for an
	// unknown task.
	std::string version = "x";
	EXPECT_EQ(ImportTaskMgr::taskVersionGet("confbkp_restore_none", version), -1);
	EXPECT_EQ(version, "confbkp_unknown");
}

// A create that fails after its folder exists leaves the task with its root, so that the
// removal the caller owes removes both.
TEST_F(RestoreTask, RemoveAfterAFailedCreateRemovesTheFolderAndTheTask)
{
	// A folder is given in place of an archive. It holds the user database but not the raw file
	// that belongs with it, so the create fails at a point where the task's folder already exists.
	fs::create_directories("/tmp/legacy");
	testkit::write_file("/tmp/legacy/_Vexo_UserBkp.db", "no raw file beside it\n");
	int rc = 0;
	const std::string id = task_of("/tmp/legacy", &rc);
	EXPECT_EQ(rc, -1);
	ASSERT_FALSE(id.empty());
	const std::string root = property(id, "root");
	ASSERT_EQ(root.rfind("/tmp/confbkp/" + id + ".", 0), 0u);
	EXPECT_TRUE(fs::is_directory(root));
	EXPECT_EQ(ImportTaskMgr::taskRemove(id), 0);
	EXPECT_FALSE(fs::exists(root));
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists("@administrators", id));
	// The first removal took the task itself too, so a second one finds nothing and returns -1.
	EXPECT_EQ(ImportTaskMgr::taskRemove(id), -1);
}

// With no volume that has room the task folders go below "/tmp/confbkp". One that another user
// could change (that user's folder, a link to it, a folder anyone may write) is refused: no task
// folder is made there, and what that user laid stays as it was.
TEST_F(RestoreTask, CreateRefusesATaskParentAnotherUserCouldChange)
{
	export_to("/tmp/up/v4.qcf");
	// The bait: if the task were laid through the link, it would meet a ConfigBkp folder with a
	// crontab that another user prepared.
	fs::create_directories("/tmp/mine/ConfigBkp");
	testkit::write_file("/tmp/mine/ConfigBkp/crontab", "* * * * * root sh /tmp/mine/x\n");
	ASSERT_EQ(::chown("/tmp/mine", 1000, 1000), 0);
	const struct {
		const char *name;
		// Lambdas without captures convert to this plain function pointer, and since they return
		// nothing ASSERT may be used inside them.
		void (*lay)();
	} cases[] = {
		{"another user's folder",
		 [] {
			 ASSERT_EQ(::mkdir("/tmp/confbkp", 0700), 0);
			 ASSERT_EQ(::chown("/tmp/confbkp", 1000, 1000), 0);
		 }},
		{"a link to another user's folder", [] { fs::create_symlink("/tmp/mine", "/tmp/confbkp"); }},
		{"root's folder that anyone may write",
		 [] {
			 ASSERT_EQ(::mkdir("/tmp/confbkp", 0700), 0);
			 // mkdir's mode is narrowed by the umask, so the open mode is set by a separate chmod.
			 ASSERT_EQ(::chmod("/tmp/confbkp", 01777), 0);
		 }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// For a link remove_all deletes the link and not what it points to, so /tmp/mine survives
		// into the next case.
		fs::remove_all("/tmp/confbkp");
		c.lay();
		struct stat before {}, after {};
		// lstat looks at the link itself. stat would report the owner and mode of /tmp/mine and
		// miss a link that was replaced.
		ASSERT_EQ(::lstat("/tmp/confbkp", &before), 0);
		const std::string mine = tree("/tmp/mine");
		int rc = 0;
		const std::string id = task_of("/tmp/up/v4.qcf", &rc);
		EXPECT_EQ(rc, -1);
		// An empty root shows that no task folder was recorded, though the task and its id exist.
		EXPECT_EQ(property(id, "root"), "");
		ASSERT_EQ(::lstat("/tmp/confbkp", &after), 0);
		EXPECT_EQ(after.st_uid, before.st_uid);
		EXPECT_EQ(after.st_mode, before.st_mode);
		EXPECT_EQ(tree("/tmp/mine"), mine);
		// Through the link is_empty would look into /tmp/mine, which has content from the start;
		// that case is covered by the comparison of its tree above.
		if (!fs::is_symlink("/tmp/confbkp")) {
			EXPECT_TRUE(fs::is_empty("/tmp/confbkp"));
		}
		ImportTaskMgr::taskRemove(id);
	}
	// Root's own and writable by no one else: taken, and made private.
	fs::remove_all("/tmp/confbkp");
	ASSERT_EQ(::mkdir("/tmp/confbkp", 0755), 0);
	// Starting from -1 means the 0 checked below has to come from the call itself.
	int rc = -1;
	const std::string id = task_of("/tmp/up/v4.qcf", &rc);
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(fs::status("/tmp/confbkp").permissions() & fs::perms::all, fs::perms::owner_all);
	EXPECT_EQ(ImportTaskMgr::taskRemove(id), 0);
}

TEST_F(RestoreTask, AliveWhileItsCreatorRunsAndTheTaskIsNotFinished)
{
	// The four cases are a running creator, a running creator of a finished task, a creator that
	// has exited, and no creator recorded at all, marked by -1. Only the first counts as alive.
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
	// One live task among the four is enough. Once it is removed, the finished, dead and ownerless
	// ones must not count as a running backup.
	EXPECT_TRUE(ImportTaskMgr::IsConfigBackingup());
	task("confbkp_bkp_live").remove();
	EXPECT_FALSE(ImportTaskMgr::IsConfigBackingup());
	// A live restore task is no backup.
	task("confbkp_restore_live").setCreatePid(::getpid());
	EXPECT_FALSE(ImportTaskMgr::IsConfigBackingup());
}

TEST_F(RestoreTask, ProgressTotalsCountTheRelatedServicesAndTheSharesOnce)
{
	// "cifs" with two shares gives 2: one for the service and one for the shares, however many
	// there are. "user" and "share" come to 5, as related services join in, while "pure" keeps
	// them out and is itself not counted, so {"user", "pure"} gives 1.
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
	// For the older versions the total depends on two switches alone: the accounts count 4 and the
	// rest counts 1, so both together give 5 and neither gives 0.
	for (const bool users : {false, true})
		for (const bool all : {false, true}) {
			EXPECT_EQ(ImportTaskMgr::statusInitV1V2("confbkp_restore_t", users, nullptr, all), 0);
			EXPECT_EQ(task("confbkp_restore_t").getIntProperty("total_service_count", -1),
				  (users ? 4 : 0) + (all ? 1 : 0));
		}
}

// "pure" keeps the related services out, so a restore of a current backup with this list counts
// exactly two services. The caller frees the list.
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
	// The plain appliance is laid again after the export, so amy and staff exist only in the
	// archive and any trace of them later comes from the restore.
	Appliance{}.lay();
	return "/tmp/up/a.qcf";
}

TEST_F(RestoreTask, StartStopsTheServicesAroundTheImportAndFinishesTheTask)
{
	const std::string id = task_of(backup_with_amy());
	VLIBSZLIST *selection = accounts_only();
	EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0);
	VLIBCSzListFree(selection);
	// The calls are mirrored around the import: what was stopped last is resumed first, with the
	// same mask and the same reason, and the net services come back at the very end.
	EXPECT_EQ(stop_start(), (std::vector<std::string>{"VLIBNetService\t0x7C7ED7FD\t1",
							  "VLIBServiceTypePauseByReason\t16\tvexobackup-import-conf",
							  "VEXOVexologd\t0",
							  "VLIBServiceTypeResumeByReason\t16\tvexobackup-import-conf",
							  "VLIBNetService\t0x7C7ED7FD\t2"}));
	// The accounts were written between the stop and the start.
	const std::string j = journal();
	// The journal is written in call order, so positions in its text stand for the order of the
	// calls.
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
	// The status stays at the start of the services, so the last 20 points appear as the target
	// and not as progress made.
	EXPECT_EQ(t.getProperty("next_percentage").asDouble(), 100);
	EXPECT_EQ(t.getIntProperty("current_service_count", -1), 2);
	EXPECT_EQ(t.getIntProperty("total_service_count", -1), 2);
	EXPECT_EQ(t.getProperty("current_service")["id"].asString(), "group");
	// A successful restore leaves these properties out altogether; they are not stored as 0 or as
	// an empty list.
	EXPECT_FALSE(t.hasProperty("err_code"));
	EXPECT_FALSE(t.hasProperty("failed_services"));
	// IsTaskAlive() judges a task by this process id and by whether it is finished.
	EXPECT_EQ(t.getCreatePid(), ::getpid());
	const auto texts = event_texts(1);
	EXPECT_NE(std::find(texts.begin(), texts.end(), "restored"), texts.end());
}

TEST_F(RestoreTask, FastStartLeavesTheServicesRunning)
{
	const std::string id = task_of(backup_with_amy());
	VLIBSZLIST *selection = accounts_only();
	// The last argument asks for the fast start, the one difference from the test before.
	EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, true), 0);
	VLIBCSzListFree(selection);
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
	EXPECT_NE(testkit::read_file("/etc/passwd").find("amy:x:1030:"), std::string::npos);
	KYR::Task t = task(id);
	EXPECT_TRUE(t.isFinished());
	EXPECT_EQ(t.getStringProperty("status", ""), "restoring_service");
	// Without a stop its 10 points are never added: the first service runs from 5 to 37.5 and the
	// second from there to 70. As nothing is started either, the status remains that of the
	// restore.
	EXPECT_EQ(t.getProperty("percentage").asDouble(), 37.5);
	EXPECT_EQ(t.getProperty("next_percentage").asDouble(), 70);
}

// Accounts of this system whose names the backup's accounts take move aside.
TEST_F(RestoreTask, ConflictListsAreSortedWithoutCase)
{
	Appliance a;
	// Apart from admin, which is identical on both sides, each name here differs from the other
	// appliance's only in case or uid.
	a.users = {"admin:1024:$6$a$admin", "bob:1030:$6$z$z", "AMY:1040:$6$y$y", "alex:1041:$6$x$x"};
	a.groups.push_back("staff:102:bob");
	a.lay();
	export_to("/tmp/up/a.qcf");
	Appliance b;
	b.users = {"admin:1024:$6$a$admin", "Bob:1031:$6$b$b", "amy:1033:$6$m$m", "Alex:1034:$6$l$l"};
	b.groups.push_back("Staff:105:Bob");
	b.lay();
	const std::string id = task_of("/tmp/up/a.qcf");
	VLIBSZLIST *selection = accounts_only();
	Json::Value out(Json::objectValue);
	ASSERT_EQ(ImportTaskMgr::taskUGConflictList(id, selection, 1, true, true, out), 0);
	auto pairs = [](const Json::Value &list) {
		std::string text;
		for (const Json::Value &p : list)
			text += p["name_current"].asString() + ">" + p["name_after"].asString() + " ";
		return text;
	};
	// The names this system holds now get the suffix. The order ignores case: by byte values "Bob"
	// would come before "amy".
	EXPECT_EQ(pairs(out["user"]), "Alex>Alex_1 amy>amy_1 Bob>Bob_1 ");
	EXPECT_EQ(pairs(out["group"]), "Staff>Staff_1 ");
	// Asking for users alone must leave the "group" member out, not add an empty one.
	Json::Value users_only(Json::objectValue);
	ASSERT_EQ(ImportTaskMgr::taskUGConflictList(id, selection, 1, true, false, users_only), 0);
	EXPECT_FALSE(users_only.isMember("group"));
	// The operating account: renamed by the restore, or kept.
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(id, "Bob", selection, 0), 1);
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(id, "admin", selection, 0), 0);
	VLIBCSzListFree(selection);
}

TEST_F(RestoreTask, AccountCheckFindsAnOperatorOutsideTheBackupsAdministrators)
{
	const std::string id = task_of(backup_with_amy());
	VLIBSZLIST *groups = list_of({"group", "pure"});
	Appliance b;
	b.users.push_back("amy:1030:$6$b$amy");
	// amy is an administrator on this system, while the backup knows her only as a member of users
	// of the staff group. Overwriting the groups would take her rights away in the middle of her
	// own restore, which is what the 1 below reports.
	b.groups = {"users:100:admin,amy", "administrators:101:admin,amy"};
	b.lay();
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(id, "amy", groups, 1), 1);
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(id, "admin", groups, 1), 0);
	// Without overwrite the administrators stay as they are.
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(id, "amy", groups, 0), 0);
	VLIBCSzListFree(groups);

	// The capture has to listen before the check runs, or its log line would be lost.
	testkit::SyslogCapture log{"/dev/log"};
	fs::create_directories("/tmp/lay/ConfigBkp");
	testkit::write_file("/tmp/lay/ConfigBkp/config_info", "conf_version=\"7\"\n");
	const std::string future = task_of(pack("future.qcf", "ConfigBkp"));
	// Such a backup gives -1, a failure, and not the 0 that would let the operator go on.
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(future, "admin", nullptr, 0), -1);
	const auto lines = testkit::unlined(log.records());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "confbkp_task.cpp:N unknown version:[confbkp_future]"),
		  lines.end());
}

TEST_F(RestoreTask, RoundTripOfAccountsAndGroups)
{
	Appliance a;
	a.users = {"admin:1024:$6$a$admin", "amy:1030:$6$m$amy", "bob:1031:$6$b$bob"};
	a.groups = {"users:100:admin,amy,bob", "administrators:101:admin", "staff:102:amy,bob"};
	a.lay();
	export_to("/tmp/up/a.qcf");
	// The plain appliance replaces the one that was exported, so amy, bob and staff have to come
	// back from the archive for the two exports to agree.
	Appliance{}.lay();
	const std::string id = task_of("/tmp/up/a.qcf");
	VLIBSZLIST *selection = accounts_only();
	ASSERT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0);
	VLIBCSzListFree(selection);
	export_to("/tmp/up/b.qcf");
	expect_same_services("/tmp/up/a.qcf", "/tmp/up/b.qcf");
}

// Shared folders with their lists, ACL, NFS rules and keys, on a volume of the root's own.
TEST_F(RestoreTask, RoundTripOfSharedFolders)
{
	// The accounts stay the same on both sides, so the names, uids and gids in the share lists and
	// the ACL mean the same before and after.
	Appliance a;
	a.users = {"admin:1024:$6$a$admin", "amy:1030:$6$m$amy", "bob:1031:$6$b$bob"};
	a.groups = {"users:100:admin,amy,bob", "administrators:101:admin", "staff:102:amy,bob"};
	a.defaults = "maxshares=\"20\"\nsupport_share_encryption=\"yes\"\nsupport_vexoacl=\"yes\"\n";
	// A fresh appliance: its volume, share database, exports and keys as a new one has them.
	auto fresh = [&] {
		// The lambda runs twice, before the shares are made and again before the restore. Mounting
		// a new tmpfs empties the volume, and on the first run there may be nothing to unmount, so
		// that result is not checked.
		a.lay();
		::umount("/volume1");
		fs::create_directories("/volume1");
		ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, "size=4m"), 0);
		fs::create_directories("/run/vexostorage");
		testkit::write_file("/run/vexostorage/volumetab", "tmpfs /volume1 normal none loc-internal cnr-internal\n");
		testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n");
		// The volume is only part of the state: the share database, the exports and the keys lie
		// outside it and have to be removed one by one.
		fs::remove("/usr/vexo/etc/vexoshare.db");
		fs::remove("/etc/exports");
		fs::remove_all("/var/lib/vexoos/share_keys");
	};
	fresh();
	// The structure takes plain char pointers, hence the casts. They point into path and empty, so
	// both must live until VEXOShareCreate returns.
	auto create = [](const char *name, int status, const char *ro, const char *rw, const char *comment) {
		char empty[] = "";
		VEXOSHARE s{};
		s.name = const_cast<char *>(name);
		const std::string path = std::string("/volume1/") + name;
		s.path = const_cast<char *>(path.c_str());
		s.comment = const_cast<char *>(comment);
		s.roList = const_cast<char *>(ro);
		s.rwList = const_cast<char *>(rw);
		s.denyList = empty;
		s.version = 2;
		s.browseable = 1;
		s.status = status;
		s.keyLength = 32;
		ASSERT_EQ(VEXOShareCreate(&s), 0) << name;
	};
	create("music", 0x80, "amy", "@staff", "Songs");
	create("vault", 0x2, "", "bob", "");
	// The two entries come already linked. Assigning a whole entry also overwrites its next
	// pointer, so the first one passes on the link it had and the second ends the chain with null.
	// 1030 is amy and 102 is staff.
	VEXO_ACL *acl = VEXOACLAlloc(2);
	acl->first[0] = VEXO_ACE{VEXO_ACE_USER, 1030, 0x1FFF, 0x6, 1, 0, acl->first->next};
	*acl->first->next = VEXO_ACE{VEXO_ACE_GROUP, 102, 0x7, 0x6, 0, 0, nullptr};
	ASSERT_EQ(VEXOACLSet("/volume1/music", -1, acl), 0);
	VEXOACLFree(acl);
	// The two clients have opposite values for each option, so a restore that fell back to one
	// default would lose one of the two rules.
	testkit::write_file("/etc/exports", "\"/volume1/music\" 10.0.0.1(rw,no_root_squash,sync,secure,sec=sys) "
					    "10.0.0.2(ro,root_squash,async,insecure,sec=krb5)\n");
	testkit::write_file("/tmp/key", "vault key");
	VEXOSHARE key{};
	key.name = const_cast<char *>("vault");
	ASSERT_EQ(VEXOShareEncKeyFileImport("/tmp/key", 0, &key), 0);
	export_to("/tmp/up/a.qcf");

	fresh();
	const std::string id = task_of("/tmp/up/a.qcf");
	// Gives one answer per request, in the order of the requests. It is used before and after the
	// restore to show that the answer follows the shares that exist.
	auto check = [&] {
		VLIBSZLIST *requests = list_of({"music", "@vault@"}), *words = VLIBCSzListAlloc(512);
		EXPECT_EQ(ImportTaskMgr::taskShareCheck(id, requests, &words), 0);
		const std::string out = joined(words);
		VLIBCSzListFree(requests);
		VLIBCSzListFree(words);
		return out;
	};
	// Nothing exists yet on the fresh appliance, so neither request collides. After the restore
	// the same requests answer "overwrite" for music and "rename" for the second.
	EXPECT_EQ(check(), "no,no");
	VLIBSZLIST *selection = list_of({"share", "pure"});
	ASSERT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0);
	VLIBCSzListFree(selection);
	EXPECT_EQ(check(), "overwrite,rename");
	char path[4096];
	// fresh() deleted the key folder, so a key found here was brought back by the restore.
	ASSERT_EQ(VEXOShareEncKeyFileGet(&key, path, sizeof path), 0);
	EXPECT_EQ(testkit::read_file(path), "vault key");
	export_to("/tmp/up/b.qcf");
	expect_same_services("/tmp/up/a.qcf", "/tmp/up/b.qcf");
	// Only music was given an ACL. vault must show zero for both columns, so an ACL is not made up
	// for a share that had none.
	EXPECT_EQ(sqlite3_tool(unpack("/tmp/up/b.qcf", "/tmp/rt/c"),
			       "select share_name, acl_size > 0, acl_archive > 0 from confbkp_share_tb order by share_name"),
		  "music|1|1\nvault|0|0\n");
}

// The directory services: the workgroup and a bound LDAP client come back whole.
TEST_F(RestoreTask, RoundTripOfTheWorkgroupAndTheLdapClient)
{
	Appliance a;
	a.workgroup = "OFFICE";
	a.info = "ldapbinded=\"yes\"\nldap_smb_support=\"no\"\n";
	a.defaults = "supportdomain=\"yes\"\nsupportldap=\"yes\"\n";
	a.lay();
	testkit::write_file("/usr/vexo/etc/nslcd.conf", "uri ldap://dir.example\nbase dc=example\nssl no\n"
							"binddn cn=reader,dc=example\nuidmap_min 1000\nuidmap_max 2000\n"
							"gidmap_min 0\ngidmap_max 0\nprofile standard\n"
							"filter passwd (objectClass=posixAccount)\n");
	testkit::write_file("/usr/vexo/etc/nslcd.secret", "b1nd\n", 0600);
	fs::create_directories("/var/run");
	// The file names process 1, which exists on any running Linux system, so the pid in it belongs
	// to a live process.
	testkit::write_file("/var/run/nslcd.pid", "1\n");
	export_to("/tmp/up/a.qcf");

	Appliance b;
	b.defaults = a.defaults;
	b.lay();
	// These files were written directly and not as part of an Appliance, so they are removed by
	// hand; otherwise the restore would find the client already configured.
	for (const char *f : {"/usr/vexo/etc/nslcd.conf", "/usr/vexo/etc/nslcd.secret", "/var/run/nslcd.pid"})
		::unlink(f);
	const std::string id = task_of("/tmp/up/a.qcf");
	VLIBSZLIST *selection = list_of({"workgroup_domain_ldap", "pure"});
	ASSERT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0);
	VLIBCSzListFree(selection);
	EXPECT_EQ(property(id, "failed_services"), "") << journal();
	// The journal records the calls made during the restore, and the LDAP password must not appear
	// in it.
	EXPECT_EQ(journal().find("b1nd"), std::string::npos);
	// The domain step renamed the workgroup and the LDAP step bound the client again.
	EXPECT_NE(testkit::read_file("/usr/vexo/etc/smb.conf").find("workgroup = OFFICE"), std::string::npos);
	// The password comes back byte for byte, with its line end.
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/nslcd.secret"), "b1nd\n");
	export_to("/tmp/up/b.qcf");
	expect_same_services("/tmp/up/a.qcf", "/tmp/up/b.qcf");
}

TEST_F(RestoreTask, RoundTripOfTheFileServicesHomeServiceAndPasswordRules)
{
	Appliance a;
	a.info = "forget_password_enable=\"yes\"\nstrong_password_enable=\"yes\"\noplock_disabled=\"yes\"\n"
		 "afp_umask=\"yes\"\n";
	a.lay();
	testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n\twins server = 10.0.0.5\n"
						      "\tmax protocol = SMB3\n\tlocal master = no\n");
	testkit::write_file("/var/lib/vexoos/afp", "enabled=\"yes\"\ntimemachine=\"backups\"\n");
	testkit::write_file("/var/lib/vexoos/nfs", "read_size=\"16384\"\nwrite_size=\"4096\"\nstatd_port=\"4001\"\n");
	testkit::write_file("/etc/idmapd.conf", "[General]\nDomain = a.lan\n[Static]\nb@R = b\n");
	testkit::write_file("/usr/vexo/etc/strongpassword.conf",
			    "min_length=\"9\"\nmin_length_enable=\"yes\"\nincluded_numeric_char=\"yes\"\n"
			    "mixed_case=\"no\"\nincluded_special_char=\"no\"\nexclude_username=\"yes\"\n");
	export_to("/tmp/up/a.qcf");
	Appliance{}.lay();
	// This file too was written past the Appliance. Left in place, it would make the password
	// rules look restored without any restore.
	fs::remove("/usr/vexo/etc/strongpassword.conf");
	const std::string id = task_of("/tmp/up/a.qcf");
	// There is no "pure" in this list, so services related to the selected ones may be restored
	// along with them.
	VLIBSZLIST *selection = list_of({"cifs", "afp", "nfs", "homeservice", "passwdstrength"});
	ASSERT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0);
	VLIBCSzListFree(selection);
	EXPECT_NE(testkit::read_file("/usr/vexo/etc/smb.conf").find("wins server = 10.0.0.5"), std::string::npos);
	EXPECT_EQ(testkit::read_file("/var/lib/vexoos/afp"), "enabled=\"yes\"\ntimemachine=\"backups\"\n");
	export_to("/tmp/up/b.qcf");
	expect_same_services("/tmp/up/a.qcf", "/tmp/up/b.qcf");
}

// Every registered service selected at once, exported from one appliance and restored into a
// fresh one by the configuration-restore program, which runs the module's own registry: the
// restore succeeds and each service comes back as it was. A service without a row in
// round_trip_services() fails here.
TEST_F(RestoreTask, RoundTripOfEveryService)
{
	Appliance a;
	a.lay();
	export_to("/tmp/up/a.qcf");
	Appliance{}.lay();
	const std::string id = task_of("/tmp/up/a.qcf");
	VLIBSZLIST *selection = VLIBCSzListAlloc(1024);
	// The selection is built from the registry itself, so a newly registered service takes part
	// without a change here.
	for (const vexo::confbkp::ConfbkpService *s : vexo::confbkp::services())
		ASSERT_GE(VLIBCSzListPush(&selection, s->key), 0);
	ASSERT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false), 0) << journal();
	VLIBCSzListFree(selection);
	EXPECT_EQ(property(id, "failed_services"), "") << journal();
	export_to("/tmp/up/b.qcf");
	const std::string da = unpack("/tmp/up/a.qcf", "/tmp/rt/a"), db = unpack("/tmp/up/b.qcf", "/tmp/rt/b");
	for (const vexo::confbkp::ConfbkpService *s : vexo::confbkp::services()) {
		// The workgroup is saved with the directory services' row.
		if (std::string_view(s->key) == "workgroup")
			continue;
		// The rows are matched by the service's key; each one holds the queries that describe that
		// service's saved settings.
		const auto row = std::find_if(round_trip_services().begin(), round_trip_services().end(),
					      [&](const RoundTripService &r) { return r.key == s->key; });
		if (row == round_trip_services().end()) {
			// ADD_FAILURE does not end the test, so one run reports every service that lacks a
			// row.
			ADD_FAILURE() << s->key << ": no round trip row";
			continue;
		}
		// A plain appliance's FTP and web service settings come back normalised, as their
		// restore writes them (SSL off with FTP off, the web port "80" without an additional
		// port); their own round trip starts from settings that survive unchanged.
		if (row->key == "ftp" || row->key == "webservice")
			continue;
		// Each query runs on both unpacked databases, and its own text goes into the message to
		// show which setting was lost.
		for (const std::string &q : row->queries)
			EXPECT_EQ(sqlite3_tool(da, q), sqlite3_tool(db, q)) << s->key << ": " << q;
	}
}

// What a restore must not take: the task fails with a code, its folder stays as it was, and
// no service is stopped.
TEST_F(RestoreTask, BadUploadsAreNotRestored)
{
	fs::create_directories("/tmp/lay/ConfigBkp");
	testkit::write_file("/tmp/lay/ConfigBkp/config_info", "conf_version=\"5\"\n");
	fs::create_directories("/tmp/lay/other");
	testkit::write_file("/tmp/lay/other/file", "x");
	fs::create_directories("/tmp/link");
	fs::create_symlink("/etc", "/tmp/link/ConfigBkp");
	for (const std::string &archive :
	     {pack("future.qcf", "ConfigBkp"), pack("other.qcf", "other"), pack("link.qcf", "ConfigBkp", "/tmp/link")}) {
		const std::string id = task_of(archive);
		ASSERT_FALSE(id.empty()) << archive;
		// Taken after the task is made and before the start, so the comparison covers the start
		// alone. /etc is included because one archive holds a link to it.
		const std::string before = tree(property(id, "root")), etc = tree("/etc");
		VLIBSZLIST *selection = accounts_only();
		// Overwriting is allowed here on purpose: even then a refused backup must change nothing.
		EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 1, false), -1) << archive;
		VLIBCSzListFree(selection);
		EXPECT_EQ(tree(property(id, "root")), before) << archive;
		EXPECT_EQ(tree("/etc"), etc) << archive;
		KYR::Task t = task(id);
		EXPECT_TRUE(t.isFinished()) << archive;
		EXPECT_EQ(t.getIntProperty("err_code", 0), 1) << archive;
		// The default is the opposite of the expected value, so a property that was never stored
		// would fail the check.
		EXPECT_FALSE(t.getBoolProperty("detail_in_log", true)) << archive;
	}
	EXPECT_EQ(stop_start(), std::vector<std::string>{});
}

// Uploads that are not archives are taken for the raw file of the first backup version; a bad
// one fails at its head, before anything is stopped.
TEST_F(RestoreTask, LegacyUploadsRestoreTheirAccountsOrFailAtTheHead)
{
	fs::create_directories("/tmp/up");
	// A well-formed raw file is its head, then the users, then the groups. It holds one account,
	// bob, who is also the only member of staff.
	testkit::write_file("/tmp/up/v1.qcf", raw::head() + raw::users(7, {{.name = "bob"}}) +
						     raw::groups({{"staff", 900, "the staff", {"bob"}}}));
	// The length is given because the bytes contain zeros: without it the string would end after
	// the first three. They are the beginning of a gzip header.
	testkit::write_file("/tmp/up/cut.qcf", std::string("\x1f\x8b\x08\x00\x00\x00", 6));
	testkit::write_file("/tmp/up/dots.qcf", "../../etc/passwd\n");
	// A gzip stream cut short is no legacy raw file: it is refused when the task is made.
	{
		std::string version;
		ImportTaskMgr::taskVersionGet(task_of("/tmp/up/cut.qcf"), version);
		EXPECT_EQ(version, "confbkp_unknown");
	}
	for (const char *bad : {"/tmp/up/dots.qcf"}) {
		const std::string id = task_of(bad);
		std::string version;
		ASSERT_EQ(ImportTaskMgr::taskVersionGet(id, version), 0);
		// The text is accepted as a first-version file when the task is made, since nothing marks
		// it as an archive. Its content is judged only when the restore starts.
		ASSERT_EQ(version, "confbkp_v1") << bad;
		const std::string etc = tree("/etc");
		VLIBSZLIST *selection = accounts_only();
		EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 1, false), -1) << bad;
		VLIBCSzListFree(selection);
		EXPECT_EQ(tree("/etc"), etc) << bad;
		// A raw file whose head cannot be read gives 2, unlike the 1 for uploads that are refused
		// by their version.
		EXPECT_EQ(task(id).getIntProperty("err_code", 0), 2) << bad;
	}
	EXPECT_EQ(stop_start(), std::vector<std::string>{});

	const std::string id = task_of("/tmp/up/v1.qcf");
	Json::Value conflicts;
	// The older formats are checked here with no selection at all, which must be accepted as well.
	EXPECT_EQ(ImportTaskMgr::taskUGConflictList(id, nullptr, 1, true, true, conflicts), 0);
	EXPECT_EQ(ImportTaskMgr::taskAccountCheck(id, "admin", nullptr, 1), 0);
	VLIBSZLIST *selection = accounts_only();
	EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 1, false), 0);
	VLIBCSzListFree(selection);
	EXPECT_NE(testkit::read_file("/etc/passwd").find("\nbob:x:"), std::string::npos);
	EXPECT_NE(testkit::read_file("/etc/group").find("staff:x:"), std::string::npos);
	KYR::Task t = task(id);
	EXPECT_TRUE(t.isFinished());
	EXPECT_FALSE(t.hasProperty("err_code"));
	// With the accounts selected and nothing else, an older backup counts 4, in line with
	// statusInitV1V2 for users without the rest.
	EXPECT_EQ(t.getIntProperty("total_service_count", -1), 4);
	// The list was still empty just above, so these four calls belong to this one restore. A
	// current backup makes five.
	EXPECT_EQ(stop_start().size(), 4u);
}

// Backups of the second version, the raw file beside the legacy user database, as a backup
// folder copied into the task and as an archive of the folder "backup": restored by the ids and
// application lists of that database.
TEST_F(RestoreTask, LegacyVersionTwoBackupsRestoreAccountsByTheirIdsAndTheirPrivileges)
{
	const std::string raw = raw::head() + raw::users(7, {{.name = "bob", .hash = "$6$bkp$bob"}}) +
				raw::groups({{"staff", 102, "the staff", {"bob"}}});
	// The raw file gives bob's password hash and group; this database adds his uid 1040 and his
	// application. Only both together describe the account checked below.
	const std::string userDb =
		"create table user_id_tb(name text, uid int); insert into user_id_tb values('bob', 1040);"
		"create table group_id_tb(name text, gid int); insert into group_id_tb values('staff', 102);"
		"create table user_app_privilege_tb(username text, appname text);"
		"insert into user_app_privilege_tb values('bob', 'VEXO.Lumarium');";
	fs::create_directories("/tmp/v2");
	// The raw file is called configbackup.qcf in the folder and configbackup in the archive. Both
	// must end up in the task under the first name.
	testkit::write_file("/tmp/v2/configbackup.qcf", raw);
	sqlite3_tool("/tmp/v2/_Vexo_UserBkp.db", userDb);
	fs::create_directories("/tmp/lay/backup");
	testkit::write_file("/tmp/lay/backup/configbackup", raw);
	sqlite3_tool("/tmp/lay/backup/_Vexo_UserBkp.db", userDb);
	for (const std::string &source : {std::string("/tmp/v2"), pack("v2.qcf", "backup")}) {
		// Each round starts without bob, so the second source cannot pass on the account the first
		// one created.
		Appliance{}.lay();
		testkit::write_file("/var/lib/vexoos/user_privilege_default", "VEXO.Audio\n");
		testkit::write_file("/var/lib/vexoos/app_privilege", "");
		const std::string id = task_of(source);
		std::string version;
		ASSERT_EQ(ImportTaskMgr::taskVersionGet(id, version), 0);
		ASSERT_EQ(version, "confbkp_v2") << source;
		EXPECT_EQ(testkit::read_file(property(id, "untar_folder") + "/configbackup.qcf"), raw) << source;

		VLIBSZLIST *selection = accounts_only();
		EXPECT_EQ(ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 1, false), 0) << source;
		VLIBCSzListFree(selection);
		// The uid must be the 1040 from the database. A newly assigned number would break the
		// ownership of his files and the privilege rules, which name him by uid.
		EXPECT_EQ(line_of("/etc/passwd", "bob").substr(0, 15), "bob:x:1040:100:") << source;
		EXPECT_EQ(line_of("/etc/shadow", "bob").substr(0, 14), "bob:$6$bkp$bob") << source;
		EXPECT_EQ(line_of("/etc/group", "staff"), "staff:x:102:bob") << source;
		std::vector<std::string> rules;
		// Only bob's rules are kept. The prefix "0", tab, "1040", tab is 7 characters long, so
		// substr(7) leaves the application and its two address fields.
		for (const std::string &r : testkit::read_lines("/var/lib/vexoos/app_privilege"))
			if (r.rfind("0\t1040\t", 0) == 0)
				rules.push_back(r.substr(7));
		std::sort(rules.begin(), rules.end());
		// The application the backup lists for bob has the address in the first field; the one
		// from this system's defaults, which the backup does not list, has it in the second. The
		// rules are sorted first, so their order in the file does not matter.
		EXPECT_EQ(rules, (std::vector<std::string>{"VEXO.Audio\t\t0.0.0.0", "VEXO.Lumarium\t0.0.0.0\t"})) << source;
		KYR::Task t = task(id);
		EXPECT_TRUE(t.isFinished()) << source;
		EXPECT_FALSE(t.hasProperty("err_code")) << source;
		EXPECT_EQ(t.getIntProperty("total_service_count", -1), 4) << source;
		EXPECT_EQ(stop_start().size(), 4u) << source;
	}
}

// A failure at any step after the stop: the services are started again, the task is
// finished, and a failed restore leaves its code.
TEST_F(RestoreTask, EveryStepAfterTheStopMayFailAndTheServicesComeBack)
{
	// One archive serves all runs. Making it again for each step would add journal calls and shift
	// the numbers by which a step is found.
	const std::string archive = backup_with_amy();
	auto run = [&] {
		const std::string id = task_of(archive);
		VLIBSZLIST *selection = accounts_only();
		const int rc = ImportTaskMgr::taskStart(id.c_str(), "admin", selection, nullptr, 0, false);
		VLIBCSzListFree(selection);
		return std::make_pair(id, rc);
	};
	// A run without failures comes first; its journal tells which calls there are to fail.
	ASSERT_EQ(run().second, 0);
	// The calls from the pause on, each with its number among the calls of its name.
	std::vector<std::pair<std::string, int>> steps;
	std::map<std::string, int> seen;
	bool stopped = false;
	for (const std::string &line : testkit::read_lines("/var/lib/vexoos/journal")) {
		// A journal line is the call's name, then its arguments after tabs. A line without a tab
		// is taken whole as the name.
		const std::string name = line.substr(0, line.find('\t'));
		// Calls are counted from the start of the journal, also those before the stop. A function
		// called once before and once after the stop is therefore recorded with number 2 only.
		const int n = ++seen[name];
		// The flag is set before it is tested, so the pausing call itself is the first step to
		// fail.
		stopped = stopped || name == "VLIBServiceTypePauseByReason";
		if (stopped)
			steps.emplace_back(name, n);
	}
	// With too few steps the loop below would pass while proving next to nothing.
	ASSERT_GT(steps.size(), 5u);
	for (const auto &[name, n] : steps) {
		const std::string what = name + " " + std::to_string(n);
		// The appliance is laid anew so that amy is missing again and the run repeats the calls of
		// the first one; the failure is armed after that.
		Appliance{}.lay();
		fail_call(name, n);
		const auto [id, rc] = run();
		const std::vector<std::string> ss = stop_start();
		ASSERT_FALSE(ss.empty()) << what;
		// Whatever failed, the last of these calls must be the one that starts the net services,
		// even when the failing call was the pause.
		EXPECT_EQ(ss.back(), "VLIBNetService\t0x7C7ED7FD\t2") << what;
		KYR::Task t = task(id);
		EXPECT_TRUE(t.isFinished()) << what;
		// Some steps may fail without failing the restore, so a code is required only along with a
		// failed result.
		if (rc != 0) {
			EXPECT_TRUE(t.hasProperty("err_code")) << what;
		}
		// For these three the result is fixed: if the pause or the writing of a user or group
		// fails, the restore must report -1 and not carry on as a success.
		if (name == "VLIBServiceTypePauseByReason" || name == "VEXOUserSet" || name == "VEXOGroupSet") {
			EXPECT_EQ(rc, -1) << what;
		}
	}
}

} // namespace

} // namespace vexo::test::backup
