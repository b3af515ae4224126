// The shared folders of a backup version with their restore check, inside an appliance root:
// a single-version target's top folders and a multi-version target's version, the version's
// configuration archive (exported here) fetched once and kept as a restore task, and the
// engine's check word for each share.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "image_tool_fakes.hpp"
#include "request_fixture.hpp"
#include "restore_fixture.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_export.h"
#include "vexosdk/share.h"

namespace vexo::test::backupapi {

namespace {

namespace fs = std::filesystem;

const char kApi[] = "VEXO.Backup.Share.Restore";
// The folder for target "t1" of repository 1, the pair that repository() writes; the two have to
// change together.
const char kDestination[] = "/var/lib/backup/destination/1/t1";

// Makes a share complete with its folder and database entry. ASSERT_NE returns from this helper
// alone, so a caller goes on after a database that would not open.
void store_share(const std::string &name)
{
	const std::string path = "/volume1/" + name;
	fs::create_directories(path);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	VEXOSHARE s{};
	// The structure wants char pointers without const. They point into "name" and "path", which
	// outlive the call that stores them.
	s.name = const_cast<char *>(name.c_str());
	s.path = const_cast<char *>(path.c_str());
	// The text members get an empty string and not the null that s{} leaves in them.
	s.comment = s.denyList = s.rwList = s.roList = const_cast<char *>("");
	s.version = 2;
	s.browseable = 1;
	s.keyLength = 32;
	// EXPECT and not ASSERT, so that a refused entry still reaches the close below.
	EXPECT_EQ(VEXOShareDBSet(db, nullptr, &s), 0) << name;
	VEXOShareDBClose(db);
}

// Takes out the database entry; the folder that store_share() made under /volume1 is not touched
// here.
void drop_share(const std::string &name)
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	EXPECT_EQ(VEXOShareDBDelete(db, name.c_str()), 0) << name;
	VEXOShareDBClose(db);
}

// Counts whole call names: a line matches when it is the bare name or the name followed by a tab,
// so a longer name with the same beginning is left out. The count runs over the whole journal, not
// since the last request.
std::size_t journal_lines(const std::string &call)
{
	std::size_t n = 0;
	for (const std::string &line : testkit::read_lines("/var/lib/backup/journal"))
		n += line.rfind(call + "\t", 0) == 0 || line == call;
	return n;
}

// A backup of shares "Zeta", "docs" and "media" made here, after which "media" went and "extra"
// came; repository 1 of the kinds given with target "t1" and task 5 on it.
class ShareRestore : public vexo::test::backup::RestoreTask {
protected:
	// A member, so it listens before SetUp() begins and also holds what the export there logs.
	testkit::SyslogCapture log{"/dev/log"};

	// The system log so far, for a failure's message.
	std::string logged()
	{
		std::string out;
		for (const std::string &line : log.messages())
			out += line + "\n";
		return out;
	}

	void SetUp() override
	{
		RestoreTask::SetUp();
		// The file is written anew from its old content plus one line, which keeps the texts
		// already there.
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    testkit::read_file("/usr/vexo/vexosdk/texts/enu/events") +
					    "12100041=\"configuration exported\"\n");
		// volume 1: a tmpfs of this root's own in the volume table
		fs::create_directories("/run/vexostorage");
		testkit::write_file("/run/vexostorage/volumetab", "tmpfs /volume1 normal none loc-internal cnr-internal\n");
		fs::create_directories("/volume1");
		// ASSERT, because the share folders below have to land on this volume.
		ASSERT_EQ(::mount("tmpfs", "/volume1", "tmpfs", 0, "size=4m"), 0);
		fs::create_directories("/usr/vexo/etc");
		for (const char *name : {"Zeta", "docs", "media"})
			store_share(name);
		fs::create_directories("/tmp/up");
		// The archive has to be made between the two groups of share changes: it records Zeta,
		// docs and media, and the changes after it are what give the check something to compare.
		ASSERT_EQ(VEXO::Backup::VEXOConfBkpExport(kArchive), 0) << logged();
		// From here "media" is in the archive but no longer on the system, hence "no" conflict.
		// "extra", stored next, is on the system but not in the archive, hence "rename". Zeta and
		// docs are in both, hence "overwrite".
		drop_share("media");
		store_share("extra");
	}

	// "options" is pasted in as raw JSON and must be a valid object, while the other two arguments
	// become quoted strings. A second call replaces both records.
	static void repository(const std::string &transfer, const std::string &target, const std::string &options = "{}")
	{
		fs::create_directories("/var/lib/backup/task");
		fs::create_directories("/var/lib/backup/repository");
		testkit::write_file("/var/lib/backup/repository/1.json",
				    R"({"id":1,"name":"R","transfer_type":")" + transfer + R"(","target_type":")" + target +
					    R"(","options":)" + options + R"(,"targets":{"t1":{"status":1}}})",
				    0600);
		testkit::write_file("/var/lib/backup/task/5.json",
				    R"({"id":5,"name":"five","repo_id":1,"target_id":"t1","options":{}})", 0600);
	}

	// The single-version target: a folder per share and the folders and files that are none.
	static void single_version()
	{
		repository("local", "share");
		// The "@" folders and notes.txt lie beside the share folders and must not turn up in the
		// list.
		for (const char *d : {"docs", "media", "extra", "Zeta", "@app", "@tmp", "@eaDir"})
			fs::create_directories(std::string(kDestination) + "/" + d);
		testkit::write_file(std::string(kDestination) + "/notes.txt", "x\n");
		// The archive's file name is the version id that the requests send. copy_file throws when
		// the target exists, so this runs once per root.
		fs::copy_file(kArchive, std::string(kDestination) + "/@app/v1.qcf");
	}

	static std::string list(const std::string &params) { return serve({kApi, "1", "list", params}); }

	static constexpr const char *kArchive = "/tmp/up/v4.qcf";
};

// The id differs from one restore task to the next, so a test reads it from the answer and hands
// it in here; "words" is a raw JSON array.
std::string answer(const std::string &words, const std::string &qcfId)
{
	return success(R"({"qcf_id":")" + qcfId + R"(","share_info_list":)" + words + "}");
}

// Byte order puts capitals first: "Z" is 0x5A and "d" is 0x64, so Zeta comes before docs.
const char kWords[] = R"([{"conflict":"overwrite","name":"Zeta"},{"conflict":"overwrite","name":"docs"},)"
		      R"({"conflict":"rename","name":"extra"},{"conflict":"no","name":"media"}])";

TEST_F(ShareRestore, SingleVersionTargetsTopFoldersInByteOrderWithTheirCheckWords)
{
	single_version();
	const std::string out = list(R"({"task_id":5,"version_id":"v1.qcf"})");
	const std::string id = parse_json(out)["data"]["qcf_id"].asString();
	// Also catches an answer without an id, since the empty string does not start with the prefix.
	EXPECT_EQ(id.rfind("confbkp_restore_", 0), 0u) << out;
	EXPECT_EQ(out, answer(kWords, id));
	EXPECT_EQ(journal_lines("TransferAgent::downloadFile"), 1u);

	// With the restore task's id the archive is not fetched again, and the task stays.
	EXPECT_EQ(list(R"({"task_id":5,"version_id":"v1.qcf","qcf_id":")" + id + "\"}"), answer(kWords, id));
	// Still 1 over both requests, so the second one used the kept task; the existence check below
	// likewise ran just once.
	EXPECT_EQ(journal_lines("TransferAgent::downloadFile"), 1u);
	EXPECT_EQ(journal_lines("TransferAgent::isFileExist"), 1u);
	EXPECT_TRUE(fs::exists("/var/lib/kyrtask/@administrators/" + id + ".json"));
}

TEST_F(ShareRestore, MultiVersionSharesComeFromTheVersionManager)
{
	repository("image_local", "image", R"({"remote_volume":"volume1"})");
	fs::create_directories("/var/lib/backup/version/1");
	// The shares of v7 are recorded out of order on purpose: the same kWords is expected, so the
	// answer does not follow the recorded order.
	testkit::write_file("/var/lib/backup/version/1/t1.json",
			    R"({"versions":[{"id":"v6","shares":["docs"]},{"id":"v7","shares":["media","extra","docs","Zeta"]}]})");
	fs::create_directories("/.testkit/image_tools");
	// Placed where the fake image tool takes its archive from, so it has to be there before the
	// request.
	fs::copy_file(kArchive, kImageToolArchive);
	image_tool_inside("vexoimgbkp");
	const std::string out = list(R"({"task_id":5,"version_id":"v7"})");
	EXPECT_EQ(out, answer(kWords, parse_json(out)["data"]["qcf_id"].asString()));
	const std::string calls = testkit::read_file("/.testkit/image_tools/vexoimgbkp.calls");
	// The calls file holds one argument per line, so this finds "-v" directly followed by the
	// requested version.
	EXPECT_NE(calls.find("\n-v\nv7\n"), std::string::npos) << calls;

	// Another version, another list.
	const std::string v6 = list(R"({"task_id":5,"version_id":"v6"})");
	// Sent without a qcf_id, so the id is read from this answer and not reused from the v7
	// request.
	EXPECT_EQ(v6, answer(R"([{"conflict":"overwrite","name":"docs"}])", parse_json(v6)["data"]["qcf_id"].asString()));
}

TEST_F(ShareRestore, OtherRepositoriesHaveNoShares)
{
	repository("rsync", "single");
	fs::create_directories(std::string(kDestination) + "/@app");
	fs::create_directories(std::string(kDestination) + "/docs");
	testkit::write_file(std::string(kDestination) + "/@app/v1.qcf", testkit::read_file(kArchive));
	const std::string out = list(R"({"task_id":5,"version_id":"v1.qcf"})");
	// The docs folder exists in the target and is still not listed. The archive is fetched all the
	// same, as the answer carries a task id.
	EXPECT_EQ(out, answer("[]", parse_json(out)["data"]["qcf_id"].asString()));
}

TEST_F(ShareRestore, FailuresAnswerTheirCodes)
{
	// Task 5 is the one task on record, so 9 fails on the task and gives 4400, as does an agent
	// that cannot be made. Later steps give 4401. The two ids with "../" must be refused and not
	// followed out of their folder.
	const struct {
		const char *params, *faults;
		int code;
	} kCases[] = {
		{R"({"task_id":9})", "", 4400},
		{R"({"task_id":5,"version_id":"v1.qcf"})", "TransferAgent::factory 1 2\n", 4400},
		{R"({"task_id":5,"version_id":"v1.qcf"})", "TransferAgent::setTargetId 1 2\n", 4401},
		{R"({"task_id":5,"version_id":"v1.qcf"})", "TransferAgent::setTaskOptions 1 2\n", 4401},
		{R"({"task_id":5,"version_id":"v1.qcf"})", "TransferAgent::listDir 1 2\n", 4401},
		{R"({"task_id":5,"version_id":"v2.qcf"})", "", 4401}, // no such archive
		{R"({"task_id":5,"version_id":"../../x"})", "", 4401},
		{R"({"task_id":5,"qcf_id":"confbkp_restore_none"})", "", 4401}, // the check finds no task
		{R"({"task_id":5,"qcf_id":"../x"})", "", 4401},
	};
	single_version();
	for (const auto &c : kCases) {
		testkit::write_file("/var/lib/backup/journal", "");
		// Replaces the previous row's faults; the empty text is what lets the rows without a fault
		// run undisturbed.
		testkit::write_file("/var/lib/backup/faults", c.faults);
		EXPECT_EQ(list(c.params), error(c.code)) << c.params << " " << c.faults;
	}
}

TEST_F(ShareRestore, MultiVersionFailuresAnswer4401OrTheToolsCode)
{
	repository("image_local", "image", R"({"remote_volume":"volume1"})");
	image_tool_inside("vexoimgbkp");
	EXPECT_EQ(list(R"({"task_id":5,"version_id":"v7"})"), error(4401)); // no versions recorded
	fs::create_directories("/var/lib/backup/version/1");
	// Lets the version lookup succeed for v7, so that the cases below fail at later points.
	testkit::write_file("/var/lib/backup/version/1/t1.json", R"({"versions":[{"id":"v7","shares":["docs"]}]})");
	EXPECT_EQ(list(R"({"task_id":5,"version_id":"v8"})"), error(4401)); // no such version
	testkit::write_file("/var/lib/backup/faults", "VersionManager::isReady 1 2\n");
	EXPECT_EQ(list(R"({"task_id":5,"version_id":"v7"})"), error(4401));
	// Without this the isReady fault could still answer 4401 and hide the tool's own code.
	testkit::write_file("/var/lib/backup/faults", "");
	image_tool_inside("vexoimgbkp", 2);
	// Version and manager are in order here, so what remains is the tool's failure, and it keeps a
	// code of its own.
	EXPECT_EQ(list(R"({"task_id":5,"version_id":"v7"})"), error(4425));
}

} // namespace

} // namespace vexo::test::backupapi
