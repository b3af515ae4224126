// The configuration backup and restore APIs in an appliance root, end to end through
// webapi-run with real forks, the real tar, gzip and gunzip, and the configuration-restore
// program at its path: archives made, polled, downloaded, uploaded, listed, checked and
// restored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "image_tool_fakes.hpp"
#include "request_fixture.hpp"
#include "restore_fixture.hpp"
#include "vexobackup/confbkp_sql.h"
#include "testkit/inside.hpp"
#include "testkit/syslog_capture.hpp"
#include "vexobackup/restore_option.hpp"

namespace vexo::test::backupapi {

namespace {

namespace fs = std::filesystem;

// Both API names go to webapi-run as they stand; the two APIs number their task records under
// different prefixes, confbkp_bkp_ and confbkp_restore_, which the tests use to tell them apart.
const char kBackup[] = "VEXO.Backup.Config.Backup";
const char kRestore[] = "VEXO.Backup.Config.Restore";
// Read straight from the disk by tasks(), so that a record left behind is seen even when no API
// would report it.
const char kTasks[] = "/var/lib/kyrtask/@administrators";

// Text that is no JSON fails the test without stopping it, and the caller goes on with whatever
// value was read.
Json::Value parse(const std::string &text)
{
	Json::Value v;
	Json::CharReaderBuilder b;
	std::string errors;
	std::unique_ptr<Json::CharReader> r(b.newCharReader());
	EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
	return v;
}

// The task records of the prefix.
std::vector<std::string> tasks(const std::string &prefix)
{
	std::vector<std::string> out;
	// The folder may not exist before the first task is made, and iterating a missing folder would
	// throw; missing counts as no tasks.
	if (fs::exists(kTasks))
		for (const auto &e : fs::directory_iterator(kTasks))
			if (e.path().filename().string().rfind(prefix, 0) == 0)
				out.push_back(e.path().filename().string());
	return out;
}


// The fixture of all tests here. It drives the APIs as a client would, through call(), and leaves
// checks of records, folders and log lines to the tests themselves.
class ConfigApi : public vexo::test::backup::RestoreTask {
protected:
	// As a member it listens from the construction of the fixture, before SetUp() runs.
	testkit::SyslogCapture log{"/dev/log"};

	// Searches every line captured since the test began, so a text that an earlier step of the
	// same test also logs would prove nothing about a later one.
	bool logged(const std::string &text)
	{
		for (const std::string &line : log.messages())
			if (line.find(text) != std::string::npos)
				return true;
		return false;
	}

	void SetUp() override
	{
		RestoreTask::SetUp();
		// Gives the export event a readable text, by which the download test finds it among the
		// event texts. Opened for appending, so texts already in the file stay.
		std::ofstream("/usr/vexo/vexosdk/texts/enu/events", std::ios::app) << "12100041=\"configuration exported\"\n";
	}

	// Runs one request and returns the whole answer as text, so tests can compare it byte for
	// byte.
	static std::string call(const char *api, const std::string &method, const std::string &params,
				const std::vector<std::string> &options = {}, int version = 1)
	{
		// Options go before the API name: a start with "--demo" becomes --demo,
		// VEXO.Backup.Config.Restore, 1, start and then the parameters.
		std::vector<std::string> request = options;
		request.insert(request.end(), {api, std::to_string(version), method, params});
		return serve(request);
	}

	// Polls until the answer is no longer the running one (no deadline of its own: a task that
	// never ends ends the test at its time-out).
	static std::string poll(const char *api, const std::string &id, const std::string &running)
	{
		std::string out;
		for (;;) {
			out = call(api, "status", R"({"task_id":")" + id + "\"}");
			// Any answer without the running text ends the loop, an error as well, which is how
			// failures of the child reach the tests. The text must match the compact form of the
			// answer, as in "finish":false.
			if (out.find(running) == std::string::npos)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return out;
	}

	// A finished configuration backup's task id.
	static std::string backed_up()
	{
		// The expectations in this helper do not stop the test, since a function returning a
		// string cannot use the ASSERT forms; after a refused start the id is empty.
		const Json::Value started = parse(call(kBackup, "start", "{}"));
		const std::string id = started["data"]["task_id"].asString();
		EXPECT_EQ(id.rfind("confbkp_bkp_", 0), 0u) << started.toStyledString();
		EXPECT_EQ(poll(kBackup, id, "\"finish\":false"),
			  success(R"({"finish":true,"task_id":")" + id + "\"}"));
		return id;
	}

	static std::string upload(const std::string &file)
	{
		// Hands the file over as an upload of the request, with empty parameters. Naming a path in
		// the parameters instead is a separate way in, with its own limits on the path.
		return call(kRestore, "upload", "{}", {"--upload", "qcf_file_tmp=" + file});
	}
};

TEST_F(ConfigApi, BackupListNamesTheServicesOfABackupInTreeOrder)
{
	VLIBSZLIST *ids = VLIBCSzListAlloc(1024), *texts = VLIBCSzListAlloc(1024);
	// The expected list is built in the test's own process from the same option tree, so the test
	// follows the tree when services are added.
	ASSERT_EQ(VEXO::Backup::OptionTree(nullptr, true).BackupServiceList(&ids, &texts), 0);
	Json::Value want(Json::arrayValue);
	for (int i = 0; i < ids->nItem; ++i) {
		Json::Value item(Json::objectValue);
		item["id"] = VLIBCSzListGet(ids, i);
		item["text"] = VLIBCSzListGet(texts, i);
		want.append(item);
	}
	// The JSON values hold copies of the strings, so the lists can go before the comparison.
	VLIBCSzListFree(ids);
	VLIBCSzListFree(texts);
	// Keeps the comparison below from passing on two empty or nearly empty lists.
	ASSERT_GE(want.size(), 3u);
	EXPECT_EQ(want[0]["id"], "user");
	const Json::Value out = parse(call(kBackup, "list", "{}"));
	// JSON arrays compare element by element, so a different order fails too.
	EXPECT_EQ(out["data"]["services"], want);
}

TEST_F(ConfigApi, BackupStartsPollsAndDownloadsTheArchiveOnce)
{
	const std::string id = backed_up();
	// The task's properties and the archive are read before the download, which removes both the
	// record and the folder.
	KYR::Task task("@administrators", id);
	const std::string folder = task.getStringProperty("qcf_folder", ""), path = task.getStringProperty("qcf_path", "");
	EXPECT_EQ(path, folder + "tempConfig.qcf");
	const std::string archive = testkit::read_file(path);
	ASSERT_FALSE(archive.empty());
	// Finished, it answers the same on every call.
	EXPECT_EQ(call(kBackup, "status", R"({"task_id":")" + id + "\"}"), success(R"({"finish":true,"task_id":")" + id + "\"}"));

	char name[4095];
	ASSERT_EQ(VEXOConfbkpExportFileNameGet(name, sizeof name), 0);
	const std::string out = call(kBackup, "download", R"({"task_id":")" + id + "\"}");
	// Compared whole: header, empty line, then the archive. The strings carry their length, so
	// zero bytes inside the gzip data do not cut the comparison short.
	EXPECT_EQ(out, "content-disposition: attachment; filename=\"" + std::string(name) + "\"\n\n" + archive);
	const auto texts = event_texts(1);
	EXPECT_NE(std::find(texts.begin(), texts.end(), "configuration exported"), texts.end());
	// A successful download uses the backup up: folder and record are gone, and the next status
	// finds no task and answers 4401. A request without any task id is told apart from that by
	// 114.
	EXPECT_FALSE(fs::exists(folder));
	EXPECT_TRUE(tasks("confbkp_bkp_").empty());
	EXPECT_EQ(call(kBackup, "status", R"({"task_id":")" + id + "\"}"), error(4401));
	EXPECT_EQ(call(kBackup, "status", "{}"), error(114));
}

TEST_F(ConfigApi, BackupFailuresReachTheClientThroughStatus)
{
	// No temporary folder can be made: "/tmp" is read-only for a moment.
	std::string noFolderStatus;
	{
		// The polling is done inside this block, so that "/tmp" stays read-only until the child
		// has failed; the later steps need it writable again.
		testkit::ReadOnlyFolder readOnly("/tmp");
		// The start itself still succeeds and gives an id; the failure is seen in the status.
		const std::string noFolder = parse(call(kBackup, "start", "{}"))["data"]["task_id"].asString();
		noFolderStatus = poll(kBackup, noFolder, "\"finish\":false");
	}
	EXPECT_EQ(noFolderStatus, error(4436));
	EXPECT_TRUE(logged("TmpFolderGet() failed"));

	// The export fails: the system's version is unreadable.
	fs::rename("/etc.defaults/VERSION", "/etc.defaults/VERSION.away");
	// The version file stays away for the rest of the test, which makes no further export.
	const std::string failed = parse(call(kBackup, "start", "{}"))["data"]["task_id"].asString();
	EXPECT_EQ(poll(kBackup, failed, "\"finish\":false"), error(4401));
	EXPECT_TRUE(logged("VEXOConfBkpExport() failed, path=["));
	// Nothing to send: no answer of its own, and the task stays.
	EXPECT_EQ(call(kBackup, "download", R"({"task_id":")" + failed + "\"}"), "{\"no_answer\":true,\"success\":false}\n");
	// Unlike after a successful download, the record is kept.
	EXPECT_TRUE(KYR::TaskUtil::checkTaskExists("@administrators", failed));

	// A code that is no integer, and a child that died unfinished.
	{
		KYR::Task odd("@administrators", "confbkp_bkp_odd");
		// Finished as failed with a code that cannot be read as a number: the status falls back to
		// the general 4401.
		odd.setProperty("err_code", "x");
		odd.finish(false);
		KYR::Task lost("@administrators", "confbkp_bkp_lost");
		// An unfinished task whose creator is dead must be answered as failed, or a client polling
		// for its end would wait for ever.
		lost.setCreatePid(vexo::test::backup::dead_pid());
	}
	EXPECT_EQ(call(kBackup, "status", R"({"task_id":"confbkp_bkp_odd"})"), error(4401));
	EXPECT_EQ(call(kBackup, "status", R"({"task_id":"confbkp_bkp_lost"})"), error(4401));
	EXPECT_TRUE(logged("task [confbkp_bkp_lost] is not alive"));
}

TEST_F(ConfigApi, BackupIsRefusedWhileARestoreRunsOrAStorageSpaceIsBuilt)
{
	{
		KYR::Task marker("@system", "backup");
		// The marker counts as a running restore because its pid is that of a live process, here
		// the test itself.
		marker.setProperty("pid", static_cast<int>(::getpid()));
		EXPECT_EQ(call(kBackup, "start", "{}"), error(4408));
		EXPECT_TRUE(tasks("confbkp_bkp_").empty());
		// Removed before the next step, so that the refusal there, 4431 instead of 4408, comes
		// from the storage space alone.
		marker.remove();
	}
	fs::create_directories("/run/vexostorage");
	testkit::write_file("/run/vexostorage/space_build", "/volume2\n");
	EXPECT_EQ(call(kBackup, "start", "{}"), error(4431));
	// Both refusals come before a task is made, so there is no record to clean up.
	EXPECT_TRUE(tasks("confbkp_bkp_").empty());
}

// A current-format archive of this appliance.
std::string exported(const std::string &path = "/tmp/up/v4.qcf")
{
	// The path is returned so that the export can stand directly inside upload(). The export runs
	// in the test's process, not through webapi-run.
	fs::create_directories(fs::path(path).parent_path());
	EXPECT_EQ(VEXO::Backup::VEXOConfBkpExport(path.c_str()), 0);
	return path;
}

// A gzip tar archive of folder top in /tmp/lay.
std::string packed(const std::string &name, const std::string &top)
{
	fs::create_directories("/tmp/up");
	const std::string out = "/tmp/up/" + name;
	// With -C the names inside the archive begin with the top folder, as in
	// Confbkp/_Vexo_ConfBkp.db, and that folder is part of what tells the formats apart.
	const auto r = testkit::run_program({"tar", "-czf", out, "-C", "/tmp/lay", top});
	EXPECT_EQ(r.status, 0) << r.err;
	return out;
}

// For an error answer, which has no data, the version check fails with the answer shown and the id
// comes back empty.
std::string qcf_id(const std::string &answer, const std::string &version)
{
	const Json::Value v = parse(answer);
	EXPECT_EQ(v["data"]["qcf_version"], version) << answer;
	return v["data"]["qcf_id"].asString();
}

TEST_F(ConfigApi, UploadMakesARestoreTaskOfEachCurrentFormat)
{
	const std::string v4 = exported();
	const std::string id4 = qcf_id(upload(v4), "confbkp_v4");
	EXPECT_EQ(id4.rfind("confbkp_restore_", 0), 0u);
	EXPECT_TRUE(KYR::TaskUtil::checkTaskExists("@administrators", id4));

	fs::create_directories("/tmp/lay/Confbkp");
	// The v3 layout differs from the current one in the spelling of its top folder, and it has no
	// config_info beside the database here.
	ASSERT_EQ(DbCreate("/tmp/lay/Confbkp/_Vexo_ConfBkp.db"), 0);
	qcf_id(upload(packed("v3.qcf", "Confbkp")), "confbkp_v3");

	// Trailing zeros pass gunzip's test: the file is used as it is.
	testkit::write_file("/tmp/up/zeros.qcf", testkit::read_file(v4) + std::string(1024, '\0'));
	qcf_id(upload("/tmp/up/zeros.qcf"), "confbkp_v4");
	// Other trailing bytes are cut off by packing the stream again.
	testkit::write_file("/tmp/up/tail.qcf", testkit::read_file(v4) + "trailing bytes of a transfer\n");
	qcf_id(upload("/tmp/up/tail.qcf"), "confbkp_v4");
	// Covers both files above: the untouched one with zeros and the one packed again.
	EXPECT_FALSE(logged("gzip failed"));
}

TEST_F(ConfigApi, UploadRefusesNewerAndUnknownArchivesAndLeavesNoTask)
{
	fs::create_directories("/tmp/lay/ConfigBkp");
	ASSERT_EQ(DbCreate("/tmp/lay/ConfigBkp/_Vexo_ConfBkp.db"), 0);
	// A known layout with a conf_version above the current 4 is answered 4429, as too new, while a
	// layout that is not known at all gets 4428.
	testkit::write_file("/tmp/lay/ConfigBkp/config_info", "conf_version=\"5\"\n");
	EXPECT_EQ(upload(packed("future.qcf", "ConfigBkp")), error(4429));
	fs::create_directories("/tmp/lay/Other");
	testkit::write_file("/tmp/lay/Other/x", "x\n");
	EXPECT_EQ(upload(packed("unknown.qcf", "Other")), error(4428));
	// A task folder is needed to look into an archive, so this shows that both refusals clean up
	// after themselves.
	EXPECT_TRUE(tasks("confbkp_restore_").empty());
	EXPECT_TRUE(logged("list qcf tree failed"));
	EXPECT_EQ(call(kRestore, "upload", "{}"), error(4401));
}

TEST_F(ConfigApi, UploadTakesOnlyARegularFileOfTheUploadFolder)
{
	const std::string v4 = exported();
	fs::create_directories("/tmp/webapi_upload/mine");
	// The same archive is accepted by its path once it lies below the upload folder, which makes
	// the path the one reason for the refusals that follow.
	fs::copy_file(v4, "/tmp/webapi_upload/mine/a.qcf");
	EXPECT_EQ(qcf_id(call(kRestore, "upload", R"({"qcf_file_tmp":"/tmp/webapi_upload/mine/a.qcf"})"), "confbkp_v4")
			  .empty(),
		  false);
	// In turn: a file outside the folder, a path that has the right beginning but leaves it
	// through "..", a link inside that leads outside, a folder, and a system file.
	for (const char *path : {"/tmp/up/v4.qcf", "/tmp/webapi_upload/../up/v4.qcf", "/tmp/webapi_upload/mine/link",
				 "/tmp/webapi_upload/mine", "/etc/passwd"}) {
		if (std::string(path).find("link") != std::string::npos)
			fs::create_symlink("/tmp/up/v4.qcf", path);
		// Compared after each call, because a refused path must not be changed by the repair step
		// either.
		const std::string before = testkit::read_file("/etc/passwd");
		EXPECT_EQ(call(kRestore, "upload", std::string(R"({"qcf_file_tmp":")") + path + "\"}"), error(4401)) << path;
		EXPECT_EQ(testkit::read_file("/etc/passwd"), before);
	}
	// The refused archive still has the bytes of the accepted copy, so neither was rewritten.
	EXPECT_EQ(testkit::read_file("/tmp/up/v4.qcf"), testkit::read_file("/tmp/webapi_upload/mine/a.qcf"));

	// gunzip cannot write the shorter name when it is taken: the repair is skipped and that
	// other file is left alone.
	testkit::write_file("/tmp/webapi_upload/mine/b.qcf", testkit::read_file(v4) + "tail\n");
	// Takes the name that gunzip would write to. The tail added to b.qcf is what makes the repair
	// be tried at all.
	testkit::write_file("/tmp/webapi_upload/mine/b.qc", "another file\n");
	call(kRestore, "upload", R"({"qcf_file_tmp":"/tmp/webapi_upload/mine/b.qcf"})");
	EXPECT_EQ(testkit::read_file("/tmp/webapi_upload/mine/b.qc"), "another file\n");
	// The name in between must not be left in the folder either.
	EXPECT_FALSE(fs::exists("/tmp/webapi_upload/mine/b.qc.gz"));
	EXPECT_TRUE(logged("b.qcf] used as it is"));
}

TEST_F(ConfigApi, UploadAndStartAreRefusedWhileAnotherJobRunsInTheirOrder)
{
	const std::string v4 = exported();
	fs::create_directories("/run/vexostorage");
	// The file stays through all three blocks below, so each 4409 there also shows that the busy
	// check comes before the one for storage spaces, which answers 4431.
	testkit::write_file("/run/vexostorage/space_build", "/volume2\n");
	// No task of this id exists. The refusals below are answered before the task is looked up,
	// otherwise the code would be another.
	const std::string start = R"({"qcf_id":"confbkp_restore_1"})";
	{
		// A configuration backup runs (and a space is built): the busy refusal comes first.
		KYR::Task bkp("@administrators", "confbkp_bkp_9");
		// An unfinished backup task with a live creator counts as running; the test's own pid
		// serves for that.
		bkp.setCreatePid(::getpid());
		EXPECT_EQ(upload(v4), error(4409));
		EXPECT_EQ(call(kRestore, "start", start), error(4409));
		bkp.remove();
	}
	{
		fs::create_directories("/var/lib/backup/job");
		// A job of the other kind, known by its file with status 2, blocks an upload just the
		// same.
		testkit::write_file("/var/lib/backup/job/3.json", R"({"status":2})");
		EXPECT_EQ(upload(v4), error(4409));
		fs::remove("/var/lib/backup/job/3.json");
	}
	{
		KYR::Task marker("@system", "backup");
		marker.setProperty("pid", static_cast<int>(::getpid()));
		EXPECT_EQ(upload(v4), error(4409));
		EXPECT_EQ(call(kRestore, "start", start), error(4409));
		marker.remove();
	}
	// With the other jobs gone, the storage space is the remaining reason.
	EXPECT_EQ(upload(v4), error(4431));
	EXPECT_EQ(call(kRestore, "start", start), error(4431));
	// Now nothing blocks a start, and its own checks are reached: a missing id gives 4401, and
	// demo mode gives 116.
	fs::remove("/run/vexostorage/space_build");
	EXPECT_EQ(call(kRestore, "start", "{}"), error(4401));
	EXPECT_EQ(call(kRestore, "start", start, {"--demo"}), error(116));
	EXPECT_TRUE(tasks("confbkp_restore_").empty());
}

TEST_F(ConfigApi, ListFromAPathLeavesNoTask)
{
	const std::string v4 = exported();
	// Listing by path needs no upload first, and the record it may use on the way is gone when the
	// answer arrives.
	const Json::Value tree = parse(call(kRestore, "list", R"({"qcf_path":"/tmp/up/v4.qcf"})"));
	ASSERT_TRUE(tree["success"].asBool());
	ASSERT_TRUE(tree["data"].isArray());
	EXPECT_EQ(tree["data"][0]["type"], "category");
	EXPECT_TRUE(tasks("confbkp_restore_").empty());
	// A relative path, a path with "..", although it leads to the same good file, and a file that
	// does not exist.
	for (const char *path : {"tmp/up/v4.qcf", "/tmp/up/../up/v4.qcf", "/tmp/up/none.qcf"})
		EXPECT_EQ(call(kRestore, "list", std::string(R"({"qcf_path":")") + path + "\"}"), error(4401)) << path;
	EXPECT_EQ(call(kRestore, "list", "{}"), error(4401));
	EXPECT_TRUE(tasks("confbkp_restore_").empty());
	// A task that exists is listed and kept; a legacy one gives its fixed items.
	testkit::write_file("/tmp/up/raw.qcf", "a legacy raw backup\n");
	// Plain text that is no archive is taken as the oldest format, v1, instead of being refused as
	// unknown.
	const std::string raw = qcf_id(upload("/tmp/up/raw.qcf"), "confbkp_v1");
	EXPECT_EQ(call(kRestore, "list", R"({"qcf_id":")" + raw + "\"}"),
		  success(R"([{"id":"user","text":"controlpanel:leaf_user","type":"info"},)"
			  R"({"id":"group","text":"controlpanel:leaf_group","type":"info"}])"));
	EXPECT_TRUE(KYR::TaskUtil::checkTaskExists("@administrators", raw));
}

TEST_F(ConfigApi, ConflictListOfTheChosenAccountKinds)
{
	const std::string v4 = exported();
	const std::string id = qcf_id(upload(v4), "confbkp_v4");
	// Left without its closing brace, so that each call can add its own types before closing the
	// object.
	const std::string with = R"({"qcf_id":")" + id + R"(","category_or_service_ids":["user,group"])";
	// The types must be there and must be an array; a plain string is refused like a missing one.
	EXPECT_EQ(call(kRestore, "list_conflict", with + "}"), error(4401));
	EXPECT_EQ(call(kRestore, "list_conflict", with + R"(,"types":"user"})"), error(4401));
	// The answer has one list for each kind asked for, empty ones included, in the order of the
	// keys and not of the request.
	EXPECT_EQ(call(kRestore, "list_conflict", with + R"(,"types":["user","group"]})"),
		  success(R"({"group":[],"user":[]})"));
	EXPECT_EQ(call(kRestore, "list_conflict", R"({"qcf_path":"/tmp/up/v4.qcf","category_or_service_ids":["all"],"types":["user"]})"),
		  success(R"({"user":[]})"));
	EXPECT_EQ(call(kRestore, "list_conflict", R"({"qcf_id":")" + id + R"(","types":["user"]})"), error(4401));
	// Service ids are data to the engine, never part of its statements.
	EXPECT_EQ(call(kRestore, "list_conflict", R"({"qcf_id":")" + id +
						      R"(","category_or_service_ids":["x'; DROP TABLE confbkp_user_tb;--"],"types":["user"]})"),
		  success(R"({"user":[]})"));
	// Asked again after the odd id: the same answer shows that the account table is still there.
	EXPECT_EQ(call(kRestore, "list_conflict", with + R"(,"types":["user"]})"), success(R"({"user":[]})"));

	EXPECT_EQ(call(kRestore, "check", R"({"qcf_id":")" + id + R"(","category_or_service_ids":["user,group"]})",
		       {"--user", "admin"}),
		  success("{}"));
	// The check itself failing (no such task) is no refusal.
	EXPECT_EQ(call(kRestore, "check", R"({"qcf_id":"confbkp_restore_none","category_or_service_ids":["user"]})",
		       {"--user", "admin"}),
		  success("{}"));
	// One record is left, that of the upload; the request by path and the check of an unknown id
	// added none.
	EXPECT_EQ(tasks("confbkp_restore_").size(), 1u);
}

// The export reads the accounts once per process: this test exports before anything else.
TEST_F(ConfigApi, AccountCheckRefusesARestoreThatChangesTheOperator)
{
	// The backup renames the operator "Bob" (its "bob" takes the name): the restore would change
	// the operator's own account.
	vexo::test::backup::Appliance a;
	// This first appliance exists just to be exported: its account "bob" is what the archive
	// brings along.
	a.users.push_back("bob:1030:$6$z$z");
	a.groups.push_back("staff:102:bob");
	a.lay();
	exported("/tmp/up/bob.qcf");
	// Laid after the export, this is the appliance the checks run on. Its "Bob" differs from the
	// archive's "bob" in case and in number, 1031 against 1030.
	vexo::test::backup::Appliance b;
	b.users.push_back("Bob:1031:$6$b$b");
	b.groups.push_back("Staff:105:Bob");
	b.lay();
	const std::string check = R"({"qcf_path":"/tmp/up/bob.qcf","category_or_service_ids":["user,group"]})";
	// The same archive and services give both answers, so the refusal hangs on who asks: "Bob" is
	// touched by the restore, admin is not.
	EXPECT_EQ(call(kRestore, "check", check, {"--user", "Bob"}), error(4416));
	EXPECT_EQ(call(kRestore, "check", check, {"--user", "admin"}), success("{}"));
	EXPECT_TRUE(tasks("confbkp_restore_").empty());
}

// The version's archive written by the local image tool (a fake placed from inside the root)
// is a current-format one here: its tree is the option tree.
TEST_F(ConfigApi, ListOfABackupVersionFromTheLocalImageTool)
{
	// The records form a chain that the request follows: task 5 names repository 1 and target t1,
	// and the repository gives the volume for the tool's command line.
	fs::create_directories("/var/lib/backup/repository");
	fs::create_directories("/var/lib/backup/task");
	testkit::write_file("/var/lib/backup/repository/1.json",
			    R"({"id":1,"name":"R","transfer_type":"image_local","target_type":"image",)"
			    R"("options":{"remote_volume":"volume1"},"targets":{"t1":{"status":1}}})",
			    0600);
	testkit::write_file("/var/lib/backup/task/5.json",
			    R"({"id":5,"name":"five","repo_id":1,"target_id":"t1","options":{}})", 0600);
	image_tool_inside("vexoimgbkp");
	fs::create_directories(fs::path(kImageToolArchive).parent_path());
	// Puts a real export where the fake tool takes its archive from, so that the listing has a
	// true tree to read.
	fs::copy_file(exported(), kImageToolArchive);
	// Version 2 of the method takes a task and a version in place of an archive, and answers with
	// a new restore task's id beside the tree.
	const Json::Value out = parse(call(kRestore, "list", R"({"task_id":5,"version_id":"v7"})", {}, 2));
	const std::string id = out["data"]["qcf_id"].asString();
	ASSERT_EQ(id.rfind("confbkp_restore_", 0), 0u) << out.toStyledString();
	EXPECT_EQ(out["data"]["config_info_list"][0]["type"], "category");
	const auto calls = testkit::read_lines("/.testkit/image_tools/vexoimgbkp.calls");
	// The program, its eight fixed arguments, the value of --config-path and an empty closing line
	// make eleven.
	ASSERT_EQ(calls.size(), 11u);
	EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 9),
		  (std::vector<std::string>{"/usr/vexo/bin/vexoimgbkp", "--restore-config", "--repo-volume", "volume1", "-t",
					    "t1", "-v", "v7", "--config-path"}));
	EXPECT_EQ(calls[10], "");
	// The path given to the tool is checked by its effect alone: the file fetched there is gone
	// once the archive has been taken in.
	EXPECT_FALSE(fs::exists(calls[9]));
	std::string version;
	// Unlike a listing by path, this one keeps its task, as the client needs the id for the
	// restore.
	EXPECT_EQ(VEXO::Backup::ImportTaskMgr::taskVersionGet(id, version), 0);
	EXPECT_EQ(version, "confbkp_v4");
}

TEST_F(ConfigApi, DeleteRemovesOnlyAnExistingTask)
{
	const std::string id = qcf_id(upload(exported()), "confbkp_v4");
	// Read while the record exists; after the deletion there would be nothing to ask for the
	// folder.
	const std::string root = KYR::Task("@administrators", id).getStringProperty("root", "");
	ASSERT_TRUE(fs::exists(root));
	fs::create_directories("/tmp/keep");
	testkit::write_file("/tmp/keep/x", "x\n");
	// An id of no task, one that climbs out to an existing folder, an empty one and one with a
	// slash. All get the same empty refusal and must leave every file alone.
	for (const char *other : {"confbkp_restore_none", "../../../../tmp/keep", "", "a/b"})
		EXPECT_EQ(call(kRestore, "delete", std::string(R"({"qcf_id":")") + other + "\"}"),
			  "{\"no_answer\":true,\"success\":false}\n");
	EXPECT_TRUE(fs::exists(root));
	EXPECT_TRUE(fs::exists("/tmp/keep/x"));
	call(kRestore, "delete", R"({"qcf_id":")" + id + "\"}");
	// Folder and record must go together.
	EXPECT_FALSE(fs::exists(root));
	EXPECT_TRUE(tasks("confbkp_restore_").empty());
}

TEST_F(ConfigApi, StartRestoresInAChildMarkedWhileItRuns)
{
	const std::string id = qcf_id(upload(exported()), "confbkp_v4");
	// The configuration-restore program waits for a go.
	::unlink("/usr/vexo/bin/vexoconfbkp");
	// The script holds the restore at a known point until /tmp/go appears. Its exec then turns the
	// same process into the real program with the arguments unchanged.
	testkit::write_file("/usr/vexo/bin/vexoconfbkp",
			    std::string("#!/bin/sh\nwhile [ ! -e /tmp/go ]; do sleep 0.05; done\nexec ") + VEXOCONFBKP +
				    " \"$@\"\n",
			    0755);
	EXPECT_EQ(call(kRestore, "start", R"({"qcf_id":")" + id + R"(","category_or_service_ids":["ftp"]})",
		       {"--user", "admin"}),
		  success(R"({"task_id":")" + id + "\"}"));
	// The child is the task's creator from the answer on: a status request at once finds it
	// running, whether or not the child has reached the restore yet.
	const pid_t creator = KYR::Task("@administrators", id).getCreatePid();
	EXPECT_GT(creator, 0);
	EXPECT_EQ(parse(call(kRestore, "status", R"({"task_id":")" + id + "\"}"))["data"]["finish"], false);
	// The marker may not be there yet, or not have its pid yet; both read as 0 and are waited out.
	int pid = 0;
	while (pid == 0) {
		std::unique_ptr<KYR::Task> marker(KYR::TaskMgr("@system").getTask("backup"));
		pid = marker ? marker->getIntProperty("pid", 0) : 0;
		if (pid == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	ASSERT_GT(pid, 0);
	// One and the same child is the task's creator and the marker's owner, and it is not the
	// test's process.
	EXPECT_EQ(pid, creator);
	EXPECT_NE(pid, ::getpid());
	// Signal 0 sends nothing and just tells whether the process exists.
	EXPECT_EQ(::kill(pid, 0), 0);
	const Json::Value running = parse(call(kRestore, "status", R"({"task_id":")" + id + "\"}"));
	EXPECT_EQ(running["data"]["finish"], false) << running.toStyledString();
	EXPECT_TRUE(KYR::TaskUtil::checkTaskExists("@administrators", id));

	testkit::write_file("/tmp/go", "");
	const Json::Value done = parse(poll(kRestore, id, "\"finish\":false"));
	EXPECT_EQ(done["success"], true) << done.toStyledString();
	EXPECT_EQ(done["data"]["finish"], true);
	EXPECT_EQ(done["data"]["total_service_count"], 1) << done.toStyledString();
	EXPECT_EQ(done["data"]["current_service"]["id"], "ftp");
	// The status that reports the end also removes the task, so it can be had once; a finished
	// backup, in contrast, answers until it is downloaded.
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists("@administrators", id));
	EXPECT_EQ(call(kRestore, "status", R"({"task_id":")" + id + "\"}"),
		  R"({"error":{"code":4401,"data":{"detail_in_log":false}},"success":false})"
		  "\n");
	// The marker may stay a little longer than the last status, so it is waited for instead of
	// checked at once.
	while (KYR::TaskUtil::checkTaskExists("@system", "backup"))
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists("@system", "backup"));
}

// Six starts at once, each of its own task: one restore runs, the others are refused as busy
// while it does, and the marker stays the running one's. Once it ended a start goes on again.
TEST_F(ConfigApi, ConcurrentStartsRunOneRestore)
{
	const std::string v4 = exported();
	std::vector<std::string> ids;
	for (int i = 0; i < 6; ++i)
		ids.push_back(qcf_id(upload(v4), "confbkp_v4"));
	::unlink("/usr/vexo/bin/vexoconfbkp");
	// Each run adds a line to /tmp/runs before it waits, so the file counts the restores that
	// really began.
	testkit::write_file("/usr/vexo/bin/vexoconfbkp",
			    std::string("#!/bin/sh\necho run >> /tmp/runs\nwhile [ ! -e /tmp/go ]; do sleep 0.05; done\nexec ") +
				    VEXOCONFBKP + " \"$@\"\n",
			    0755);
	testkit::write_file("/tmp/runs", "");
	// Sized before the threads start: each writes its own element, so no lock is needed, and the
	// answers are read after the joins.
	std::vector<std::string> answers(ids.size());
	{
		std::vector<std::thread> starts;
		for (std::size_t i = 0; i < ids.size(); ++i)
			starts.emplace_back([&, i] {
				answers[i] = call(kRestore, "start",
						  R"({"qcf_id":")" + ids[i] + R"(","category_or_service_ids":["ftp"]})",
						  {"--user", "admin"});
			});
		for (std::thread &t : starts)
			t.join();
	}
	std::string started;
	for (std::size_t i = 0; i < ids.size(); ++i) {
		// Sorts the answers: at most one may be a success, and each of the others must be the busy
		// refusal, no other error.
		if (answers[i] == success(R"({"task_id":")" + ids[i] + "\"}")) {
			EXPECT_EQ(started, "") << "two restores started";
			started = ids[i];
		} else {
			EXPECT_EQ(answers[i], error(4409)) << ids[i];
		}
	}
	ASSERT_NE(started, "");
	const pid_t creator = KYR::Task("@administrators", started).getCreatePid();
	// Waits at most 600 times 50 ms, 30 seconds, for the program to be reached.
	for (int i = 0; i < 600 && testkit::read_file("/tmp/runs").empty(); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// While it runs, a further start is refused too.
	const std::string other = ids[started == ids[0] ? 1 : 0];
	EXPECT_EQ(call(kRestore, "start", R"({"qcf_id":")" + other + R"(","category_or_service_ids":["ftp"]})"),
		  error(4409));
	std::unique_ptr<KYR::Task> marker(KYR::TaskMgr("@system").getTask("backup"));
	ASSERT_TRUE(marker);
	// The refused starts must not have written their own pid over the running one's.
	EXPECT_EQ(marker->getIntProperty("pid", 0), creator);

	testkit::write_file("/tmp/go", "");
	EXPECT_EQ(parse(poll(kRestore, started, "\"finish\":false"))["data"]["finish"], true);
	EXPECT_EQ(testkit::read_file("/tmp/runs"), "run\n");
	// The next start waits for nothing but the end of the first one's process.
	std::string again;
	// /tmp/go still exists, so this second restore does not stop to wait. Busy is the one answer
	// that is tried again; anything else goes to the check below.
	for (int i = 0; i < 600; ++i) {
		again = call(kRestore, "start", R"({"qcf_id":")" + other + R"(","category_or_service_ids":["ftp"]})",
			     {"--user", "admin"});
		if (again != error(4409))
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	EXPECT_EQ(again, success(R"({"task_id":")" + other + "\"}"));
	EXPECT_EQ(parse(poll(kRestore, other, "\"finish\":false"))["data"]["finish"], true);
	// Two lines in all: the many refused attempts never reached the program.
	EXPECT_EQ(testkit::read_file("/tmp/runs"), "run\nrun\n");
}

// Uploads at the same moment do not exclude each other, but none goes on while a restore runs,
// also while a restore that took its lock has not marked itself yet.
TEST_F(ConfigApi, UploadsAtOnceAreRefusedOnlyWhileARestoreRuns)
{
	const std::string v4 = exported();
	const auto uploads_at_once = [&] {
		// Fixed in size before the threads begin, so the reference that each thread writes through
		// stays valid.
		std::vector<std::string> answers(6);
		std::vector<std::thread> calls;
		for (std::string &a : answers)
			calls.emplace_back([&] { a = upload(v4); });
		for (std::thread &t : calls)
			t.join();
		return answers;
	};
	for (const std::string &a : uploads_at_once())
		qcf_id(a, "confbkp_v4");
	// The number to compare with later: six uploads at once made six tasks, none lost and none
	// shared.
	const std::size_t made = tasks("confbkp_restore_").size();
	EXPECT_EQ(made, 6u);

	{
		fs::create_directories("/tmp/lock");
		// The lock is held here with no marker and no restore process around, so the refusals can
		// come from the lock alone. Close-on-exec keeps programs started meanwhile from holding it
		// on after the close.
		const int fd = ::open("/tmp/lock/lock_confbkp_restore", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(::flock(fd, LOCK_EX), 0);
		for (const std::string &a : uploads_at_once())
			EXPECT_EQ(a, error(4409));
		::close(fd);
	}
	EXPECT_EQ(tasks("confbkp_restore_").size(), made);

	const std::string id = qcf_id(upload(v4), "confbkp_v4");
	::unlink("/usr/vexo/bin/vexoconfbkp");
	// The program leaves /tmp/running as a sign that the restore has got this far, then waits for
	// its go.
	testkit::write_file("/usr/vexo/bin/vexoconfbkp",
			    std::string("#!/bin/sh\n: > /tmp/running\nwhile [ ! -e /tmp/go ]; do sleep 0.05; done\nexec ") +
				    VEXOCONFBKP + " \"$@\"\n",
			    0755);
	ASSERT_EQ(call(kRestore, "start", R"({"qcf_id":")" + id + R"(","category_or_service_ids":["ftp"]})",
		       {"--user", "admin"}),
		  success(R"({"task_id":")" + id + "\"}"));
	while (!fs::exists("/tmp/running"))
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	for (const std::string &a : uploads_at_once())
		EXPECT_EQ(a, error(4409));
	// The one more is the task uploaded for the restore; the refused uploads added none.
	EXPECT_EQ(tasks("confbkp_restore_").size(), made + 1);
	testkit::write_file("/tmp/go", "");
	EXPECT_EQ(parse(poll(kRestore, id, "\"finish\":false"))["data"]["finish"], true);
	// The restore's process may outlive its last status for a moment.
	std::string again;
	// Busy is put up with until the process is gone; the answer after that must be a good upload.
	while ((again = upload(v4)) == error(4409))
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	qcf_id(again, "confbkp_v4");
}

// A current archive that does not unpack cleanly is refused at upload as of no known format,
// and nothing of it stays in the task folders.
TEST_F(ConfigApi, UploadRefusesACurrentArchiveThatDoesNotUnpackCleanly)
{
	const std::string v4 = exported();
	const std::string all = testkit::read_file(v4);
	// Half of the bytes: a stream that begins well and breaks off.
	testkit::write_file("/tmp/up/cut.qcf", all.substr(0, all.size() / 2));
	// The folder and the version 4 info are right, but the database is a hard link, tar type 1, to
	// a file outside the archive.
	vexo::test::backup::write_tar_gz("/tmp/up/link.qcf",
					 {vexo::test::backup::tar_folder("ConfigBkp/", 0700),
					  vexo::test::backup::tar_file("ConfigBkp/config_info", "conf_version=\"4\"\n"),
					  vexo::test::backup::tar_link("ConfigBkp/_Vexo_ConfBkp.db", '1', "/etc/passwd")});
	for (const char *path : {"/tmp/up/cut.qcf", "/tmp/up/link.qcf"}) {
		EXPECT_EQ(upload(path), error(4428)) << path;
		EXPECT_TRUE(tasks("confbkp_restore_").empty());
		// The work folder itself stays, but must hold nothing from the archive that was refused.
		EXPECT_TRUE(fs::is_empty("/tmp/confbkp")) << path;
	}
}

} // namespace

} // namespace vexo::test::backupapi
