// The backup library's stand-in in an appliance root: records stored and read back with their
// secrets scrambled, the target manager of each kind, the journal of calls and chosen faults,
// and the acting identity its writes are judged by.
#include <filesystem>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>

#include "backup/app.hpp"
#include "backup/progress.hpp"
#include "backup/target.hpp"
#include "testkit/accounts.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/cipher.h"
#include "vexoos/privilege.hpp"

namespace vexo::test::platform {

namespace {

using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::TargetInfo;
using VEXO::Backup::TargetManager;

// Results are ignored, since a folder that already exists serves as well. Tests that need no
// records call this alone.
void lay_root()
{
	::mkdir("/var/lib", 0755);
	::mkdir("/var/lib/backup", 0755);
	::mkdir("/var/lib/backup/repository", 0700);
	::mkdir("/var/lib/backup/task", 0700);
}

// A remote repository 1 with target "t1" (link key "k1", reachable) and "t2" (unreachable,
// library error 27, without a link key); task 5 backs up to "t1".
void lay_records()
{
	// The status_text of "t2" is itself JSON, held as a string, and must come back from
	// getConnectStatus character for character.
	lay_root();
	testkit::write_file("/var/lib/backup/repository/1.json", R"({"id":1,"transfer_type":"rsync","target_type":"single",
"options":{"remote_host":"nas2"},"targets":{"t1":{"link_key":"k1","status":0},
"t2":{"status":-1,"status_text":"{\"a\":27}","error":27}}})");
	testkit::write_file("/var/lib/backup/task/5.json",
			    R"({"id":5,"name":"daily","repo_id":1,"target_id":"t1","link_key":"k1","options":{}})");
}

// Saves a repository, checks the stored text and mode, then loads it into a fresh object so that
// nothing can be left over from the first.
TEST(BackupStandIn, RecordsRoundTripWithTheirSecretsScrambled)
{
	lay_root();
	Repository r;
	ASSERT_TRUE(r.setTransferType(Repository::SZV_TRANS_RSYNC));
	ASSERT_TRUE(r.setTargetType(Repository::SZV_TARGET_SINGLE));
	// A refused kind must leave the earlier one in place, which the next line checks.
	EXPECT_FALSE(r.setTransferType("ftp"));
	EXPECT_EQ(r.getTransferType(), "rsync");
	r.setOption(Repository::SZK_PASSWORD, "s3cret pass");
	r.setOption(Repository::SZK_REMOTE_HOST, "nas2");
	ASSERT_TRUE(r.save());
	// The id was not set by the test; the first record in an empty folder gets 1, and the second
	// one below gets 2.
	EXPECT_EQ(r.getId(), 1);

	const std::string stored = testkit::read_file("/var/lib/backup/repository/1.json");
	EXPECT_EQ(stored.find("s3cret"), std::string::npos) << stored;
	// The expected text is computed with the same cipher call, which works because equal input
	// scrambles to equal output. Looking only for the missing plain text would also pass if the
	// password had been dropped.
	char scrambled[64];
	ASSERT_NE(VLIBCryptSzEncrypt("s3cret pass", scrambled, sizeof scrambled), nullptr);
	EXPECT_NE(stored.find(scrambled), std::string::npos) << stored;
	struct stat st {};
	ASSERT_EQ(::stat("/var/lib/backup/repository/1.json", &st), 0);
	// The mask cuts off the file type bits and leaves the permissions, here read and write for the
	// owner alone.
	EXPECT_EQ(st.st_mode & 07777, 0600u);

	Repository back;
	ASSERT_TRUE(back.load(1));
	EXPECT_EQ(back.options().optString(Repository::SZK_PASSWORD), "s3cret pass");
	EXPECT_EQ(back.options().optString(Repository::SZK_REMOTE_HOST), "nas2");
	EXPECT_EQ(back.getTargetType(), "single");
	Repository second;
	ASSERT_TRUE(second.setTransferType(Repository::SZV_TRANS_LOCAL));
	ASSERT_TRUE(second.setTargetType(Repository::SZV_TARGET_MULTI));
	ASSERT_TRUE(second.save());
	EXPECT_EQ(second.getId(), 2);
	EXPECT_FALSE(back.load(3));

	// a stored secret that does not unscramble makes no record
	testkit::write_file("/var/lib/backup/repository/4.json",
			    R"({"transfer_type":"rsync","target_type":"single","options":{"password":"not base64!"}})");
	EXPECT_FALSE(back.load(4));
}

// Of four records two survive: 7 does not parse and "x" is no number. 12 must come after 5, which
// holds by number but not by text, where "12" sorts before "5". Record 12 also shows that link_key
// and options may be missing.
TEST(BackupStandIn, TasksListInIdOrderAndSkipBrokenRecords)
{
	lay_records();
	testkit::write_file("/var/lib/backup/task/12.json", R"({"id":12,"name":"weekly","repo_id":1,"target_id":"t2"})");
	testkit::write_file("/var/lib/backup/task/7.json", "not json");
	testkit::write_file("/var/lib/backup/task/x.json", R"({"repo_id":1})");
	std::list<Task> tasks;
	ASSERT_TRUE(Task::list(tasks));
	ASSERT_EQ(tasks.size(), 2u);
	EXPECT_EQ(tasks.front().getId(), 5);
	EXPECT_EQ(tasks.front().getName(), "daily");
	EXPECT_EQ(tasks.front().getLinkKey(), "k1");
	EXPECT_EQ(tasks.back().getId(), 12);
	EXPECT_EQ(tasks.back().getTargetId(), "t2");
	EXPECT_EQ(tasks.back().getRepositoryId(), 1);
}

TEST(BackupStandIn, TargetManagersAnswerByKind)
{
	lay_records();
	Repository r;
	ASSERT_TRUE(r.load(1));
	auto tm = TargetManager::factory(r);
	ASSERT_TRUE(tm);
	// The overload taking an id loads the repository itself, so an id without a record gives no
	// manager.
	EXPECT_TRUE(TargetManager::factory(1));
	EXPECT_FALSE(TargetManager::factory(9));
	EXPECT_FALSE(TargetManager::factory(Repository())); // no kind, no manager

	TargetInfo info;
	ASSERT_TRUE(tm->getTargetInfo("t1", info));
	EXPECT_TRUE(info.hasLinkKey());
	EXPECT_EQ(info.getLinkKey(), "k1");
	// info is reused on purpose: the link key of "t1" must not linger when "t2" has none.
	ASSERT_TRUE(tm->getTargetInfo("t2", info));
	EXPECT_FALSE(info.hasLinkKey());
	EXPECT_FALSE(tm->getTargetInfo("t3", info));
	EXPECT_EQ(tm->getError(), VEXO::Backup::ERR_NOT_FOUND);

	Task t;
	ASSERT_TRUE(t.load(5));
	ASSERT_TRUE(tm->setTask(t));
	std::string text = "unchanged";
	EXPECT_EQ(tm->getConnectStatus(text), 0);
	// Changing the task is followed by another setTask, after which the manager answers for "t2".
	ASSERT_TRUE(t.setTargetId("t2"));
	ASSERT_TRUE(tm->setTask(t));
	EXPECT_EQ(tm->getConnectStatus(text), -1);
	EXPECT_EQ(text, "{\"a\":27}");
	// The number comes from the "error" member of the target's record.
	EXPECT_EQ(tm->getError(), 27);
	// The manager was made for repository 1, so a task naming 2 is refused.
	ASSERT_TRUE(t.setRepositoryId(2));
	EXPECT_FALSE(tm->setTask(t)); // a task of another repository
}

TEST(BackupStandIn, JsonSettingsTakeTheKindsKeysAndTellWhetherAnythingChanged)
{
	lay_records();
	Repository r;
	ASSERT_TRUE(r.load(1));
	auto tm = TargetManager::factory(r);
	ASSERT_TRUE(tm);
	Json::Value s(Json::objectValue);
	s["remote_host"] = "nas2";
	s["bucket"] = "not an rsync setting";
	// Starts as true so that the false expected below must really have been written. The host
	// equals the stored one and "bucket" is no setting of this kind, so nothing changes.
	bool changed = true;
	ASSERT_TRUE(tm->applyJsonSettings(r, s, changed));
	EXPECT_FALSE(changed);
	s["port"] = 873;
	ASSERT_TRUE(tm->applyJsonSettings(r, s, changed));
	EXPECT_TRUE(changed);
	EXPECT_EQ(r.options().optInt(Repository::SZK_PORT), 873);
	EXPECT_FALSE(r.options().optIsExist("bucket"));
	// One case each for a number given as text, a port above 65535, an empty host and a host of
	// the wrong type.
	for (const char *bad : {R"({"port":"873"})", R"({"port":70000})", R"({"remote_host":""})", R"({"remote_host":7})"}) {
		Json::Value v;
		Json::CharReaderBuilder b;
		std::unique_ptr<Json::CharReader> reader(b.newCharReader());
		ASSERT_TRUE(reader->parse(bad, bad + std::strlen(bad), &v, nullptr));
		changed = false;
		EXPECT_FALSE(tm->applyJsonSettings(r, v, changed)) << bad;
		EXPECT_EQ(tm->getError(), VEXO::Backup::ERR_BAD_PARAM) << bad;
	}
	EXPECT_EQ(r.options().optInt(Repository::SZK_PORT), 873); // a refused setting changes nothing
}

TEST(BackupStandIn, CallsAreJournalledAndTheChosenOneFailsWithItsNumber)
{
	lay_records();
	// Each line names a call, which of its occurrences fails, and the error number: the second
	// getConnectStatus fails with 44, the second Task::load with 1.
	testkit::write_file("/var/lib/backup/faults", "TargetManager::getConnectStatus 2 44\nTask::load 2 1\n");
	Task t;
	ASSERT_TRUE(t.load(5));
	// load has no error number to hand out, so the fault shows only as false.
	EXPECT_FALSE(t.load(5));
	auto tm = TargetManager::factory(1);
	ASSERT_TRUE(tm);
	ASSERT_TRUE(tm->setTask(t));
	std::string text;
	EXPECT_EQ(tm->getConnectStatus(text), 0);
	EXPECT_EQ(tm->getConnectStatus(text), -1);
	EXPECT_EQ(tm->getError(), 44);
	// A failed call is journalled like any other, so both names appear twice. Repository::load
	// stands before TargetManager::factory because the factory is given an id and loads the
	// repository first. Arguments follow the name, separated by tabs.
	EXPECT_EQ(testkit::read_file("/var/lib/backup/journal"), "Task::load\t5\n"
								  "Task::load\t5\n"
								  "Repository::load\t1\n"
								  "TargetManager::factory\t1\trsync\n"
								  "TargetManager::setTask\t5\tt1\n"
								  "TargetManager::getConnectStatus\tt1\n"
								  "TargetManager::getConnectStatus\tt1\n");
}

// Writes are judged by the identity acting at that moment, not by the one that loaded the task.
TEST(BackupStandIn, OnlyRootMayChangeRecords)
{
	lay_records();
	Task t;
	ASSERT_TRUE(t.load(5));
	{
		ProcessPrivilege user;
		ASSERT_TRUE(user.BeUser(1026));
		EXPECT_FALSE(t.save());
		EXPECT_FALSE(t.remove());
		// Root is taken back inside the user's scope, so the same object can be saved again.
		ProcessPrivilege root;
		ASSERT_TRUE(root.BeRoot());
		EXPECT_TRUE(t.save());
	}
	// Both privilege objects are gone here, destroyed in reverse order, and the process must be
	// root again for the removal.
	EXPECT_EQ(ProcessPrivilege::ActingUid(), 0u);
	EXPECT_TRUE(t.remove());
	EXPECT_FALSE(testkit::exists("/var/lib/backup/task/5.json"));
}

TEST(BackupStandIn, TargetsMadeOwnedAndRemovedWithTheirHolders)
{
	lay_records();
	// getOwner returns a name beside the uid, so the accounts have to exist: 1027 resolves to
	// "plain" and 0 to "root".
	testkit::Accounts().passwd("root", 0, 0, "", "/root").passwd("plain", 1027, 100, "", "/", "/bin/false").lay();
	auto tm = TargetManager::factory(1);
	ASSERT_TRUE(tm);
	EXPECT_EQ(tm->createTarget("fake", "lk", 1027), "fake");
	// The name is taken, so the new target gets a suffix, and the caller must use the returned
	// name.
	EXPECT_EQ(tm->createTarget("fake", "", 0), "fake_1");
	unsigned uid = 0;
	std::string name;
	ASSERT_TRUE(tm->getOwner(1, "fake", uid, name));
	EXPECT_EQ(uid, 1027u);
	EXPECT_EQ(name, "plain");
	{
		// owning a target is no right to hand it on
		ProcessPrivilege user;
		ASSERT_TRUE(user.BeUser(1027));
		EXPECT_FALSE(tm->setOwner(1, "fake", 0));
		EXPECT_EQ(tm->getError(), 1001);
	}
	// Outside the block the process acts as root again, and the same change that was refused
	// succeeds.
	EXPECT_TRUE(tm->setOwner(1, "fake", 0));
	ASSERT_TRUE(tm->getOwner(1, "fake", uid, name));
	EXPECT_EQ(name, "root");
	// Adds a holder so that the check after the removal has something that could have been left
	// behind.
	ASSERT_TRUE(tm->addPrivilegedUser(1, "fake", {VEXO::Backup::UserInfo{false, 1027, "", true}}));
	ASSERT_TRUE(tm->removeTarget("fake"));
	// A second removal fails and must say so with its number, not pass as done.
	EXPECT_FALSE(tm->removeTarget("fake"));
	EXPECT_EQ(tm->getError(), 26);
	// a target made again under that name holds nobody
	EXPECT_EQ(tm->createTarget("fake", "", 0), "fake");
	std::list<VEXO::Backup::UserInfo> holders;
	ASSERT_TRUE(tm->listPrivilegedUser(1, "fake", 1, 5, holders));
	EXPECT_TRUE(holders.empty());
	TargetInfo info;
	ASSERT_TRUE(tm->getTargetInfo("fake_1", info));
	// "fake_1" was created with an empty link key and has one all the same, so the library must
	// have supplied it.
	EXPECT_TRUE(info.hasLinkKey());
	EXPECT_EQ(info.getOwnerName(), "root");
}

// save rewrites the whole record, so a field it forgot would be lost. Changing only the repository
// id and reading everything back through a second object would reveal that.
TEST(BackupStandIn, TasksKeepTheirSourceAndScheduleThroughASave)
{
	lay_records();
	testkit::write_file("/var/lib/backup/task/6.json", R"({"name":"src","repo_id":1,"target_id":"t1",
"multi_version":true,"folders":["/docs","/photo/2014"],"apps":["blog"],"schedule_id":3,"options":{}})");
	Task t;
	ASSERT_TRUE(t.load(6));
	ASSERT_TRUE(t.setRepositoryId(-1)); // a task whose repository is gone
	// 0 is refused and must leave the -1 set just before, which the last check on back confirms.
	EXPECT_FALSE(t.setRepositoryId(0));
	ASSERT_TRUE(t.save());
	Task back;
	ASSERT_TRUE(back.load(6));
	std::list<std::string> folders, apps;
	back.getBackupFolderTryDec(folders);
	back.getBackupApp(apps);
	EXPECT_EQ(folders, (std::list<std::string>{"/docs", "/photo/2014"}));
	EXPECT_EQ(apps, std::list<std::string>{"blog"});
	EXPECT_TRUE(back.getMultiVersion());
	EXPECT_EQ(back.getScheduleId(), 3);
	EXPECT_EQ(back.getRepositoryId(), -1);
	Task plain;
	ASSERT_TRUE(plain.load(5));
	// Record 5 has no schedule_id, and load turns that into -1.
	EXPECT_EQ(plain.getScheduleId(), -1);
	EXPECT_FALSE(plain.getSchedule(nullptr));
}

TEST(BackupStandIn, JobsRunRecordsAndRights)
{
	lay_records();
	using namespace VEXO::Backup;
	// The status goes from 0 to 1 when a job is added and to 3 when it is cancelled. Cancelling
	// works only in between, so the order of these calls matters.
	EXPECT_EQ(BackupTaskStatusGet(5), 0);
	EXPECT_EQ(TaskBackupCancel(5), -1); // nothing to cancel
	EXPECT_EQ(TaskAddBackupJob(5), 0);
	EXPECT_EQ(BackupTaskStatusGet(5), 1);
	// An added job alone does not count as a running backup.
	EXPECT_FALSE(BackupProgress::isBackingup());
	EXPECT_EQ(TaskBackupCancel(5), 0);
	EXPECT_EQ(BackupTaskStatusGet(5), 3);

	ASSERT_TRUE(BackupProgress::setLastBackupResultFailed(5));
	// The address of the pointer is passed, so the callee could set another table; the one held
	// afterwards is freed by the test.
	VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
	ASSERT_EQ(VBKPTaskLastBackupResultGet(5, &hash), 0);
	EXPECT_STREQ(VLIBCSzHashGetValue(hash, "result"), "failed");
	VLIBCSzHashFree(hash);
	EXPECT_TRUE(BackupProgress::removeLastBackupResult(5));
	EXPECT_FALSE(testkit::exists("/var/lib/backup/last_result/5.json"));

	EXPECT_FALSE(RestoreProgress::isRestoring());
	// The restore is simulated by its record alone. It counts as a restore but not as a built-in
	// one, which the setStart test below covers.
	testkit::write_file("/var/lib/backup/restore_progress.json", R"({"pid":1,"task_id":5,"task_name":"daily"})");
	EXPECT_TRUE(RestoreProgress::isRestoring());
	EXPECT_FALSE(RestoreProgress::isBuiltInRestoring());
	RestoreProgress p;
	ASSERT_TRUE(p.import());
	EXPECT_EQ(p.getTaskId(), 5);
	EXPECT_EQ(p.getTaskName(), "daily");

	Repository r;
	ASSERT_TRUE(r.load(1));
	TargetManager tm(r);
	EXPECT_TRUE(tm.checkTargetPermission(0, "t1", 0));
	// The same target and arguments as for uid 0, so only the identity makes the difference.
	EXPECT_FALSE(tm.checkTargetPermission(1026, "t1", 0));
	std::string message;
	EXPECT_EQ(tm.getError(message), VEXO::Backup::ERR_NO_PERMISSION);

	// Only "blog" is listed, so "photo" must be reported as unknown instead of leaving the earlier
	// info to pass for an answer.
	testkit::write_file("/var/lib/backup/apps.json", R"({"blog":{"name":"Blog"}})");
	VEXOPackageTool::PackageInfo info;
	EXPECT_TRUE(AppInfo("enu").BackupAppGet("blog", info));
	EXPECT_EQ(info.displayName, "Blog");
	EXPECT_FALSE(AppInfo("enu").BackupAppGet("photo", info));
}

// The end of a restore: its last result is there before the record says it ended, and the
// record ends even when the last result cannot be written.
TEST(BackupStandIn, AnEndedRestoreHasItsLastResult)
{
	lay_records();
	const pid_t self = ::getpid();
	for (const bool writable : {true, false}) {
		SCOPED_TRACE(writable ? "last result written" : "last result not writable");
		// Clears what the previous round left, whether file or folder, and does not mind if
		// nothing is there.
		std::filesystem::remove_all("/var/lib/backup/restore_last_result.json");
		if (!writable) {
			// A folder in the file's place makes the write fail even for root, whom permission
			// bits would not stop.
			ASSERT_EQ(::mkdir("/var/lib/backup/restore_last_result.json", 0755), 0);
		}
		VEXO::Backup::RestoreProgress p;
		// The test's own pid names a process that surely runs while the checks are made.
		ASSERT_TRUE(p.setStart(self));
		EXPECT_TRUE(VEXO::Backup::RestoreProgress::isBuiltInRestoring());
		// setEnd reports the failed write, yet the next check expects the restore to have ended in
		// both rounds; otherwise it would seem to run on.
		EXPECT_EQ(p.setEnd(), writable);
		EXPECT_FALSE(VEXO::Backup::RestoreProgress::isBuiltInRestoring());
		VEXO::Backup::RestoreProgress last;
		EXPECT_EQ(last.loadLastResult(), writable);
		if (writable) {
			EXPECT_EQ(last.getPid(), self);
		}
	}
}

TEST(BackupStandIn, RemovingAFolderNeverFollowsALink)
{
	lay_records();
	::mkdir("/srv", 0755);
	::mkdir("/srv/kept", 0755);
	testkit::write_file("/srv/kept/file", "k");
	::mkdir("/srv/work", 0755);
	::mkdir("/srv/work/t1", 0755);
	testkit::write_file("/srv/work/t1/a", "a");
	// The link points outside the tree to be removed. A removal that followed it would delete
	// "/srv/kept/file", which is read again at the end.
	ASSERT_EQ(::symlink("/srv/kept", "/srv/work/t1/link"), 0);
	EXPECT_EQ(VEXO::Backup::VBKPRemoveFile("/srv/work/t1/"), 0);
	EXPECT_FALSE(testkit::exists("/srv/work/t1"));
	EXPECT_EQ(testkit::read_file("/srv/kept/file"), "k");
	// A missing folder counts as success, so a removal can be repeated; an empty path is an error.
	EXPECT_EQ(VEXO::Backup::VBKPRemoveFile("/srv/work/t1"), 0); // nothing there
	EXPECT_EQ(VEXO::Backup::VBKPRemoveFile(""), -1);
}

} // namespace

} // namespace vexo::test::platform
