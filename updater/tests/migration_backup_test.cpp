// The backup settings' move to repositories and tasks: the conversion through the real table in
// an appliance root, old files before and new files after byte for byte, and its value forms
// in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "migrations/steps.h"

namespace vexo::test::updater {
namespace {

// This file receives both the [repo_N] and the [task_N] sections, while backup.last receives only
// [task_N] sections with a start time and a result.
constexpr char kTaskFile[] = "/usr/vexo/etc/vexobackup.conf";
constexpr char kLastFile[] = "/usr/vexo/etc/backup.last";
// Row 49 leaves this marker and row 67 removes it. When row 67 finds it, the conversion belongs to
// the same upgrade and the check of merged destinations is skipped.
constexpr char kMarker[] = "/tmp/vexonetbkp_check_repo_merge";
// A converted old file is moved to /usr/vexo/etc/vexobackup under its own base name; a file that
// fails to convert stays here.
constexpr char kLocal[] = "/etc/vexolocalbkp.conf";
constexpr char kNet[] = "/etc/vexonetbkp.conf";
constexpr char kS3[] = "/etc/vexonetbkps3.conf";

// The whole line has to match, so an expected message must carry even its trailing space, as the
// schedule message further down does.
bool Logged(MigrationFixture &fx, const std::string &line)
{
	const auto log = fx.log();
	return std::find(log.begin(), log.end(), line) != log.end();
}

// The three old files of one appliance: two Local destinations, two Network tasks on one server
// under two names, one Amazon S3 task.
const std::string kLocalOld =
	"[daily]\ndest_share=\"usb1\"\ndest_directory=\"d1\"\ntask_id=\"k1\"\nbkp_folders=\"/public:/home;,docs\"\n"
	"bkp_apps=\"lumarium,blog,mail\"\nschedule_id=\"\"\nincrbkp=\"0\"\nlast_bkp_result=\"40000000\"\n"
	"last_bkp_time=\"2026/07/01 12:00\"\n"
	"[weekly]\ndest_share=\"usb2\"\ndest_directory=\"d2\"\ntask_id=\"k2\"\ndest_id=\"7\"\ndest_type=\"usb\"\n";
// Both tasks have the same address, user, module and passwords, but only net2 has server_type="0".
// Its repository comes out as rsync_cairnbox with remote_rsync_compatible=false, apart from net1's
// plain rsync. The user stands in the file as a\"b; the backslash and the quote are each escaped
// on the way out, which gives a\\\"b. Only net1 has a bandwidth limit and a last time, so only it
// gets trans_bwlimit and a result.
const std::string kNetOld =
	"[net1]\nbkp_ip=\"10.0.0.2\"\nbkp_server=\"nas\"\nbkp_module=\"bk\"\nbkp_auth_user=\"a\\\"b\"\nserver_pass2=\"p\"\n"
	"server_pass=\"s\"\ndest_directory=\"n1\"\ntask_id=\"nk1\"\nbandwidthlimit=\"100\"\nlast_bkp_status=\"01\"\n"
	"last_bkp_time=\"2026/01/02 03:04\"\n"
	"[net2]\nbkp_ip=\"10.0.0.2\"\nbkp_server=\"nas.example\"\nbkp_module=\"bk\"\nbkp_auth_user=\"a\\\"b\"\n"
	"server_pass2=\"p\"\nserver_pass=\"s\"\ndest_directory=\"n2\"\ntask_id=\"nk2\"\nserver_type=\"0\"\n";
// 5242880 bytes are 5 * 1024 * 1024, hence trans_part_size=5. The task has no last time, so it has
// no section in the file of last results.
const std::string kS3Old = "[cloud]\naccesskey=\"K\"\nsecretkey=\"S\"\nbucket_name=\"B\"\ndest_directory=\"c\"\ntask_id=\"ck\"\n"
			   "multipart_size=\"5242880\"\n";

// What they become: repositories and tasks numbered across the three files (the Local file
// first, so the first Network repository is repo_3), pairs in the hash's order.
const std::string kTaskAfter =
	"\n"
	"[repo_1]\n"
	"trans_type=\"local\"\n"
	"remote_share=\"usb1\"\n"
	"name=\"Local Storage 1\"\n"
	"target_type=\"share\"\n"
	"[repo_2]\n"
	"trans_type=\"local\"\n"
	"remote_share=\"usb2\"\n"
	"name=\"Local Storage 2\"\n"
	"target_type=\"share\"\n"
	"[task_1]\n"
	"target_dir=\"d1\"\n"
	"enable_thumb=true\n"
	"linkkey=\"k1\"\n"
	"sched_id=-1\n"
	"enable_delete=true\n"
	"backup_folders=[\"/public\",\"/home:docs\"]\n"
	"backup_apps=[\"photo\",\"photo_blog\",\"mail\"]\n"
	"max_qcf_version=1\n"
	"name=\"daily\"\n"
	"enable_meta=true\n"
	"repo_id=1\n"
	"[task_2]\n"
	"target_dir=\"d2\"\n"
	"enable_thumb=true\n"
	"kyr4_dest_id=\"7\"\n"
	"linkkey=\"k2\"\n"
	"sched_id=-1\n"
	"kyr4_dest_type=\"usb\"\n"
	"enable_delete=true\n"
	"backup_folders=[]\n"
	"backup_apps=[]\n"
	"max_qcf_version=1\n"
	"name=\"weekly\"\n"
	"enable_meta=true\n"
	"repo_id=2\n"
	"[repo_3]\n"
	"trans_type=\"rsync\"\n"
	"remote_pass=\"p\"\n"
	"remote_share=\"bk\"\n"
	"remote_addr=\"nas\"\n"
	"remote_user=\"a\\\\\\\"b\"\n"
	"kyr4_server_pass=\"s\"\n"
	"remote_rsync_compatible=true\n"
	"name=\"Network Storage 3\"\n"
	"remote_ip=\"10.0.0.2\"\n"
	"target_type=\"share\"\n"
	"[repo_4]\n"
	"trans_type=\"rsync_cairnbox\"\n"
	"remote_pass=\"p\"\n"
	"remote_share=\"bk\"\n"
	"remote_addr=\"nas.example\"\n"
	"remote_user=\"a\\\\\\\"b\"\n"
	"kyr4_server_pass=\"s\"\n"
	"remote_rsync_compatible=false\n"
	"name=\"Network Storage 4\"\n"
	"remote_ip=\"10.0.0.2\"\n"
	"target_type=\"share\"\n"
	"[task_3]\n"
	"target_dir=\"n1\"\n"
	"enable_thumb=true\n"
	"linkkey=\"nk1\"\n"
	"sched_id=-1\n"
	"trans_compress=false\n"
	"data_version=\"kyr_3_0\"\n"
	"enable_delete=true\n"
	"backup_folders=[]\n"
	"trans_encrypt=false\n"
	"trans_bwlimit=100\n"
	"backup_apps=[]\n"
	"trans_delta=false\n"
	"max_qcf_version=1\n"
	"name=\"net1\"\n"
	"enable_meta=true\n"
	"repo_id=3\n"
	"[task_4]\n"
	"target_dir=\"n2\"\n"
	"enable_thumb=true\n"
	"linkkey=\"nk2\"\n"
	"sched_id=-1\n"
	"trans_compress=false\n"
	"data_version=\"kyr_3_0\"\n"
	"enable_delete=true\n"
	"backup_folders=[]\n"
	"trans_encrypt=false\n"
	"backup_apps=[]\n"
	"trans_delta=false\n"
	"max_qcf_version=1\n"
	"name=\"net2\"\n"
	"enable_meta=true\n"
	"repo_id=4\n"
	"[repo_5]\n"
	"trans_type=\"aws_s3\"\n"
	"remote_secret=\"S\"\n"
	"remote_bucket=\"B\"\n"
	"remote_key=\"K\"\n"
	"name=\"Amazon S3 Storage 5\"\n"
	"target_type=\"cloud\"\n"
	"[task_5]\n"
	"target_dir=\"c\"\n"
	"enable_thumb=true\n"
	"trans_part_size=5\n"
	"linkkey=\"ck\"\n"
	"sched_id=-1\n"
	"enable_delete=true\n"
	"backup_folders=[]\n"
	"trans_encrypt=false\n"
	"backup_apps=[]\n"
	"trans_is_rrs=false\n"
	"max_qcf_version=1\n"
	"name=\"cloud\"\n"
	"enable_meta=true\n"
	"repo_id=5\n";
// The last results: a Local result with bit 30 set is a cancel, a Network status "01" a failure;
// the times are local (summer time in July).
const std::string kLastAfter =
	"\n"
	"[task_1]\n"
	"start_time=1782900000\n"
	"result=cancel\n"
	"[task_3]\n"
	"start_time=1767319440\n"
	"result=failed\n";

// A conversion whose old files are all laid.
struct BackupRoot : MigrationFixture {
	BackupRoot(const std::vector<FileSpec> &old)
	{
		// The old times carry no zone, so the expected seconds hold only with a fixed one. In
		// Berlin 2026/07/01 12:00 is 10:00 UTC, 1782900000, and 2026/01/02 03:04 is 02:04 UTC,
		// 1767319440.
		sb.env("TZ", "Europe/Berlin");
		sb.dir("/usr/vexo/etc");
		touch_dir("/usr/vexo/etc");
		touch_dir("/usr/vexo/etc/vexobackup");
		touch_dir("/tmp");
		lay(old);
	}
};

TEST(BackupConfMigration, ThreeFilesToRepositoriesAndTasks)
{
	BackupRoot fx({{kLocal, kLocalOld}, {kNet, kNetOld}, {kS3, kS3Old}});
	EXPECT_EQ(fx.run_rows({49}), 0);
	// The first list gives files with their expected content, the second the paths that must be
	// gone. The task file is checked with mode 0600; it carries the passwords and the S3 secret of
	// the old files. The moved files must equal the old text exactly.
	fx.expect_after({{kTaskFile, kTaskAfter, 0600},
			 {kLastFile, kLastAfter},
			 {kMarker, ""},
			 {"/usr/vexo/etc/vexobackup/vexolocalbkp.conf", kLocalOld},
			 {"/usr/vexo/etc/vexobackup/vexonetbkp.conf", kNetOld},
			 {"/usr/vexo/etc/vexobackup/vexonetbkps3.conf", kS3Old}},
			{kLocal, kNet, kS3});
	// A second run finds the new file and does nothing; the check of the same upgrade finds the
	// marker and removes it.
	EXPECT_EQ(fx.run_rows({49, 67}), 0);
	// The empty first list means that nothing but the marker may differ from the state checked
	// above, so a repeated row 49 must not rewrite or renumber anything.
	fx.expect_after({}, {kMarker});
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A section of an old file; a pair whose value is "-" is left out.
std::string Section(const std::string &name, const Pairs &pairs)
{
	// Values go between the quotes as they are, without escaping, so a caller that needs an
	// escaped quote in the file has to write the backslash itself. An empty value still yields
	// key="", which is a different input from a pair left out with "-".
	std::string text = "[" + name + "]\n";
	for (auto &[k, v] : pairs)
		if (v != "-")
			text += k + "=\"" + v + "\"\n";
	return text;
}

// A network task; changes replace or drop (value "-") its pairs.
std::string NetTask(const std::string &name, const Pairs &changes)
{
	// The defaults make a complete task, so a case names just what differs. Two tasks built
	// without changes agree in everything but their section name.
	Pairs pairs = {{"bkp_ip", "10.0.0.2"}, {"bkp_server", "nas"},  {"bkp_module", "bk"},   {"bkp_auth_user", "u"},
		       {"server_pass2", "p"},  {"server_pass", "s"},   {"dest_directory", "d"}, {"task_id", "t"}};
	for (auto &[k, v] : changes) {
		auto it = std::find_if(pairs.begin(), pairs.end(), [&](auto &p) { return p.first == k; });
		// A key that is not among the defaults is appended after them, and a known one is changed
		// in place. A "-" is stored like any other value and takes effect only when Section()
		// drops the pair.
		if (it == pairs.end())
			pairs.emplace_back(k, v);
		else
			it->second = v;
	}
	return Section(name, pairs);
}

size_t Count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	// The search moves on by one character, so overlapping matches would count too; the texts
	// searched for here cannot overlap themselves.
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

// Two tasks share a repository when their module, user and both passwords agree and they name the
// same place. A server_pass missing on both sides is no agreement and gives two repositories.
// Where both have an address the server names need not match; where neither has one, the server
// name decides, and a missing bkp_ip counts like an empty one.
TEST(BackupConfMigration, NetworkDestinationsShareARepositoryByRule)
{
	const struct {
		const char *what;
		Pairs first, second;
		size_t repos;
		std::string addr; // the first repository's remote_addr afterwards
	} cases[] = {
		{"same server, user, module and both passwords", {}, {}, 1, "nas"},
		{"another module", {}, {{"bkp_module", "other"}}, 2, "nas"},
		{"no server_pass on either side", {{"server_pass", "-"}}, {{"server_pass", "-"}}, 2, "nas"},
		{"server_pass on one side", {}, {{"server_pass", "-"}}, 2, "nas"},
		{"another server_pass2", {}, {{"server_pass2", "q"}}, 2, "nas"},
		{"no address of their own, other servers", {{"bkp_ip", ""}}, {{"bkp_ip", ""}, {"bkp_server", "nas2"}}, 2, "nas"},
		{"no address of their own, one server", {{"bkp_ip", "-"}}, {{"bkp_ip", ""}}, 1, "nas"},
		{"one address, the longer server name taken over", {{"bkp_server", ""}}, {{"bkp_server", "nas.example.com"}}, 1,
		 "nas.example.com"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Task "a" comes first in the file, so it is the one that creates repo_1; "b" then joins
		// it or creates repo_2.
		BackupRoot fx({{kNet, NetTask("a", c.first) + NetTask("b", c.second)}});
		EXPECT_EQ(fx.run_rows({49}), 0);
		const std::string task = fx.sb.read(kTaskFile);
		EXPECT_EQ(Count(task, "[repo_"), c.repos) << task;
		// With one repository both tasks say repo_id=1, so the count is 2. With two, only the
		// second task says repo_id=2, so it is 1. The newline at the end keeps a number from
		// matching the start of a longer one.
		EXPECT_EQ(Count(task, "repo_id=" + std::to_string(c.repos) + "\n"), c.repos == 1 ? 2u : 1u) << task;
		EXPECT_NE(task.find("[repo_1]\n"), std::string::npos);
		// This is where the tasks begin. The repositories of one old file are written before its
		// tasks, so the text up to here holds them and no task pairs.
		const size_t repo2 = task.find("[task_1]");
		EXPECT_NE(task.substr(0, repo2).find("remote_addr=\"" + c.addr + "\"\n"), std::string::npos) << task;
	}
}

// Local and Amazon S3 destinations are the same repository when their share, or their keys and
// bucket, are.
TEST(BackupConfMigration, LocalAndCloudDestinationsShareARepositoryByRule)
{
	// No dest_directory is given; the share alone is enough for a Local section to convert.
	const auto local = [](const std::string &name, const std::string &share) {
		return Section(name, {{"dest_share", share}, {"task_id", "k"}});
	};
	const auto cloud = [](const std::string &name, const std::string &key, const std::string &secret,
			      const std::string &bucket) {
		// The key, the secret and the bucket are the parts that vary between the cases. The folder
		// is the same throughout, since it belongs to the task and not to the repository.
		return Section(name, {{"accesskey", key}, {"secretkey", secret}, {"bucket_name", bucket}, {"task_id", "k"},
				      {"dest_directory", "d"}});
	};
	const struct {
		const char *what, *file;
		std::string old;
		size_t repos;
	} cases[] = {
		{"one share", kLocal, local("a", "usb1") + local("b", "usb1"), 1},
		{"two shares", kLocal, local("a", "usb1") + local("b", "usb2"), 2},
		{"one bucket and keys", kS3, cloud("a", "K", "S", "B") + cloud("b", "K", "S", "B"), 1},
		{"another bucket", kS3, cloud("a", "K", "S", "B") + cloud("b", "K", "S", "C"), 2},
		{"another secret", kS3, cloud("a", "K", "S", "B") + cloud("b", "K", "T", "B"), 2},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		BackupRoot fx({{c.file, c.old}});
		EXPECT_EQ(fx.run_rows({49}), 0);
		const std::string task = fx.sb.read(kTaskFile);
		EXPECT_EQ(Count(task, "[repo_"), c.repos) << task;
		// Sharing a repository does not merge the tasks: each old section still becomes a task of
		// its own.
		EXPECT_EQ(Count(task, "[task_"), 2u) << task;
		EXPECT_EQ(Count(task, "repo_id=" + std::to_string(c.repos) + "\n"), c.repos == 1 ? 2u : 1u) << task;
	}
}

// Old values in their new forms; one section per case, the task's and result's pairs checked.
TEST(BackupConfMigration, ValueForms)
{
	// Some values turn round or are computed. incrbkp "1" gives enable_delete=false, while "0" or
	// no value gives true. ssh "2" switches encryption on just as "1" does for other flags. A
	// Network status "0" is done and "4" a cancel. A Local result is hexadecimal: 80000000 has the
	// top bit of 32 set, is negative and so a failure. The part size 10485759 is one byte short of
	// 10 * 1048576 and becomes 9.
	const struct {
		const char *what;
		std::string file, old;
		// An empty lastLines also states something: the conversion must then write no task section
		// to the file of last results.
		std::vector<std::string> lines, lastLines; // lines the new files hold
	} cases[] = {
		{"incrbkp 1, the flags set, a result of done", kNet,
		 NetTask("n", {{"incrbkp", "1"}, {"compression", "1"}, {"ssh", "2"}, {"blockbkp", "1"}, {"vexoeabkp", "0"},
			       {"metadatabkp", "0"}, {"last_bkp_status", "0"}, {"last_bkp_time", "2026/01/01 00:00"},
			       {"bkp_again_policy", "x"}, {"last_bkp_user", "ad\"min"}, {"data_version", "kyr_4"},
			       {"maxConfVersion", "3"}, {"schedule_id", ""}}),
		 {"enable_delete=false", "trans_compress=true", "trans_encrypt=true", "trans_delta=true", "enable_thumb=false",
		  "enable_meta=false", "kyr4_bkp_again_policy=\"x\"", "kyr4_last_bkp_user=\"ad\\\"min\"",
		  "data_version=\"kyr_4\"", "max_qcf_version=3", "sched_id=-1"},
		 {"start_time=1767222000", "result=done"}},
		{"a cancel over the network; bandwidth 0 left out", kNet,
		 NetTask("n", {{"last_bkp_status", "4"}, {"last_bkp_time", "2026/01/01 00:00"}, {"bandwidthlimit", "0"}}),
		 {}, {"result=cancel"}},
		{"a negative local result fails; no time, no result", kLocal,
		 Section("l", {{"dest_share", "s"}, {"task_id", "k"}, {"last_bkp_result", "80000000"},
			       {"last_bkp_time", "2026/01/01 00:00"}}) +
			 Section("m", {{"dest_share", "s2"}, {"task_id", "k"}, {"last_bkp_result", "0"}}),
		 {"target_dir=\"LocalBackup\""}, {"[task_1]", "result=failed"}},
		{"an S3 part size truncated; RRS on", kS3,
		 Section("c", {{"accesskey", "k"}, {"secretkey", "s"}, {"bucket_name", "b"}, {"dest_directory", "d"},
			       {"task_id", "t"}, {"multipart_size", "10485759"}, {"RRS", "1"}}),
		 {"trans_part_size=9", "trans_is_rrs=true", "trans_encrypt=false"}, {}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		BackupRoot fx({{c.file, c.old}});
		EXPECT_EQ(fx.run_rows({49}), 0);
		const std::string task = fx.sb.read(kTaskFile), last = fx.sb.read(kLastFile);
		// The newlines on both sides make this a match of a whole line in whatever order the hash
		// gives the pairs. The very first section line matches too, because the new files begin
		// with an empty line.
		for (auto &l : c.lines)
			EXPECT_NE(task.find("\n" + l + "\n"), std::string::npos) << l << "\n" << task;
		for (auto &l : c.lastLines)
			EXPECT_NE(last.find("\n" + l + "\n"), std::string::npos) << l << "\n" << last;
		// In the Local case two sections convert, but "m" has no last_bkp_time, so its result is
		// dropped and only one section remains.
		EXPECT_EQ(Count(last, "[task_"), c.lastLines.size() > 0 ? 1u : 0u) << last;
	}
}

// Sections that lack a required value are skipped with a message; the others convert, and the
// scheduler task of a converted one is re-pointed or the failure logged.
TEST(BackupConfMigration, SkippedSectionsAndSchedules)
{
	// Each skipped section lacks something its kind needs: "noshare" a share, "noaddr" both an
	// address and a server name, "nomodule" a module, "nobucket" a bucket. Only "ok" is complete.
	BackupRoot fx({{kLocal, Section("noshare", {{"task_id", "k"}}) +
					Section("ok", {{"dest_share", "s"}, {"task_id", "k"}, {"schedule_id", "5"}})},
		       {kNet, NetTask("noaddr", {{"bkp_ip", ""}, {"bkp_server", "-"}}) + NetTask("nomodule", {{"bkp_module", "-"}})},
		       {kS3, Section("nobucket", {{"accesskey", "k"}, {"secretkey", "s"}})}});
	// A skipped section does not fail the row, unlike the overlong user in the next test, which
	// fails its whole file.
	EXPECT_EQ(fx.run_rows({49}), 0);
	const std::string task = fx.sb.read(kTaskFile);
	EXPECT_EQ(Count(task, "[task_"), 1u) << task;
	EXPECT_NE(task.find("name=\"ok\"\n"), std::string::npos);
	// The task keeps the old schedule number even though re-pointing the scheduler task fails
	// here, as the last message below shows. That message calls it task 1: "noshare" came earlier
	// in the file but used up no number.
	EXPECT_NE(task.find("sched_id=5\n"), std::string::npos);
	for (auto *line : {"updater_lib.cpp:N Failed to [noshare] Section of Local",
			   "updater_lib.cpp:N Failed to [noaddr] Section of Network",
			   "updater_lib.cpp:N Failed to [nomodule] Section of Network",
			   "updater_lib.cpp:N Failed to [nobucket] Section of Amazon S3",
			   "updater_lib.cpp:N Failed to transfer schedule cmd task [1] in schedule id [5] "})
		EXPECT_TRUE(Logged(fx, line)) << line;
	// Files whose sections were all skipped converted too: they are moved.
	EXPECT_TRUE(fx.sb.exists("/usr/vexo/etc/vexobackup/vexonetbkps3.conf"));
}

TEST(BackupConfMigration, FailedFilesKeepTheirOldFile)
{
	// A user name of this length makes the conversion of the Network file fail as a whole, where a
	// missing value would merely skip the section.
	const std::string tooLong(1100, 'u');
	const std::string badNet = NetTask("n", {{"bkp_auth_user", tooLong}});
	const std::string local = Section("l", {{"dest_share", "s"}, {"task_id", "k"}});
	{
		SCOPED_TRACE("the Local file converts, the Network file fails");
		BackupRoot fx({{kLocal, local}, {kNet, badNet}});
		// Row 67 still runs after row 49 has failed, and the status of the run remains 1.
		EXPECT_EQ(fx.run_rows({49, 67}), 1);
		EXPECT_TRUE(Logged(fx, "migration.cpp:N failed to exec 4393"));
		EXPECT_TRUE(Logged(fx, "migration.cpp:N update config for version: 4485"));
		// The text is read back and handed to expect_after() below as its own expectation, so its
		// content is checked by the two counts alone; the check below adds the mode. The Local
		// section has no last time, which is why backup.last is there but empty.
		const std::string task = fx.sb.read(kTaskFile);
		EXPECT_EQ(Count(task, "[repo_"), 1u);
		EXPECT_EQ(Count(task, "[task_"), 1u);
		// Row 67 found the marker of this upgrade and removed it.
		fx.expect_after({{kTaskFile, task, 0600}, {kLastFile, ""}, {kNet, badNet},
				 {"/usr/vexo/etc/vexobackup/vexolocalbkp.conf", local}},
				{kLocal, kMarker});
	}
	{
		// The failing file was the only one, so no empty or half-written task file may remain. The
		// next upgrade can then find the old Network file where it was.
		SCOPED_TRACE("no file converts: the new files go, the marker stays");
		BackupRoot fx({{kNet, badNet}});
		EXPECT_EQ(fx.run_rows({49}), 1);
		fx.expect_after({{kMarker, ""}, {kNet, badNet}}, {kTaskFile, kLastFile});
	}
	{
		// Having nothing to convert is a success. The marker is made all the same, so row 67 of
		// the same upgrade has nothing to check.
		SCOPED_TRACE("no old file at all");
		BackupRoot fx({});
		EXPECT_EQ(fx.run_rows({49}), 0);
		fx.expect_after({{kMarker, ""}}, {kTaskFile, kLastFile});
	}
}

// The marker's fixed name is not followed when a link stands there.
TEST(BackupConfMigration, MarkerLinkNotFollowed)
{
	BackupRoot fx({});
	// The link points to a file that does not exist. Creating the marker through the link would
	// create that file, so its absence afterwards shows that the link was not followed.
	fx.sb.symlink("/etc/planted", kMarker);
	// The marker cannot be made, but the row still succeeds; the failure shows only in the log,
	// with 40, which is ELOOP on Linux.
	EXPECT_EQ(fx.run_rows({49}), 0);
	EXPECT_FALSE(fx.sb.exists("/etc/planted"));
	EXPECT_TRUE(Logged(fx, "updater_lib.cpp:N Fail to invoke VLIBCFileTouch() (/tmp/vexonetbkp_check_repo_merge) "
			       "(40)(Too many levels of symbolic links)"));
}

// The name of an appliance that the old tasks used where they had no folder or key of their own:
// the host name up to its first dot and the MAC of the first interface that is up and carries
// addresses, in the kernel's order.
TEST(BackupConfMigration, ApplianceName)
{
	const std::string old = NetTask("n", {{"dest_directory", "-"}, {"task_id", "-"}});
	{
		BackupRoot fx({{kNet, old},
			       {"/etc/sysconfig/network-scripts/ifcfg-eth0",
				"DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n"}});
		auto dev = [](const char *name) { return std::string(name) + ": 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"; };
		// The kernel lists eth1 before eth0, but its flags 0x1002 lack the lowest bit, IFF_UP, so
		// it must be passed over. Picking simply the first card would give a name ending in
		// 000001.
		fx.sb.hostname("box.example.com")
			.proc_file("/proc/net/dev", "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n" +
							    dev("lo") + dev("eth1") + dev("eth0"))
			.kemu("netif eth1 0.0.0.0 0.0.0.0 flags=0x1002 mac=00:11:32:00:00:01\n"
			      "netif eth0 192.168.1.10 255.255.255.0 mac=00:11:32:aa:bb:cc\n");
		EXPECT_EQ(fx.run_rows({49}), 0);
		const std::string task = fx.sb.read(kTaskFile);
		// "box.example.com" is cut at its first dot, and 00:11:32:aa:bb:cc loses its colons and
		// becomes upper case. The key below is the same name with "_0" added.
		EXPECT_NE(task.find("\ntarget_dir=\"box_001132AABBCC\"\n"), std::string::npos) << task;
		EXPECT_NE(task.find("\nlinkkey=\"box_001132AABBCC_0\"\n"), std::string::npos) << task;
	}
	// Without an interface the name cannot be made and the task is skipped.
	BackupRoot fx({{kNet, old}});
	EXPECT_EQ(fx.run_rows({49}), 0);
	EXPECT_TRUE(Logged(fx, "VEXONetGetCard1(N): No interface."));
	const auto log = fx.log();
	// Only the start of the line is compared, because the error code after it is not fixed by this
	// test.
	EXPECT_TRUE(std::any_of(log.begin(), log.end(),
				[](auto &l) { return l.starts_with("updater_lib.cpp:N VEXONetGetCard1() failed!! vexoerr=[0x"); }));
	EXPECT_TRUE(Logged(fx, "updater_lib.cpp:N Failed to [n] Section of Network"));
	EXPECT_EQ(Count(fx.sb.read(kTaskFile), "[task_"), 0u);
}

// A later upgrade's check of a Network file that an earlier release converted.
TEST(BackupConfMigration, CheckOfAnEarlierMerge)
{
	// The check reads the Network file at the place where a conversion moved it, not at its old
	// path in /etc.
	const std::string moved = "/usr/vexo/etc/vexobackup/vexonetbkp.conf";
	const std::string notice = "Please check if each backup task maps to the right backup destination or not. If there "
				   "is any question, please contact Vexolith Technical Support.";
	const struct {
		const char *what;
		std::string file;
		bool reported;
	} cases[] = {
		{"no address of their own, other servers: merged wrongly",
		 NetTask("a", {{"bkp_ip", ""}}) + NetTask("b", {{"bkp_ip", ""}, {"bkp_server", "nas2"}}), true},
		{"one address, other server names: merged rightly", NetTask("a", {}) + NetTask("b", {{"bkp_server", "nas2"}}),
		 false},
		{"other modules: never merged", NetTask("a", {{"bkp_ip", ""}}) + NetTask("b", {{"bkp_ip", ""}, {"bkp_module", "m"}}),
		 false},
		{"the second lends the first its address: the third, without one, is another destination",
		 NetTask("a", {{"bkp_ip", ""}}) + NetTask("b", {}) + NetTask("c", {{"bkp_ip", ""}, {"bkp_server", "nas3"}}),
		 false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		// The plain fixture is used because no conversion runs here: the Network file is laid as
		// already moved, and there is no marker.
		MigrationFixture fx;
		auto &notify = fx.sb.fake("/usr/vexo/bin/vexokyrnotify");
		fx.lay({{moved, c.file}});
		fx.touch_dir("/usr/vexo/etc");
		fx.touch_dir("/tmp");
		// The row returns 0 in either case; a wrong merge is reported to the administrators but is
		// not a failure of the upgrade.
		EXPECT_EQ(fx.run_rows({67}), 0);
		// The check only reads: even after a wrong merge the files stay as they are, and putting
		// the tasks right is left to the user.
		fx.expect_after({});
		const auto calls = notify.calls();
		if (c.reported) {
			ASSERT_EQ(calls.size(), 1u);
			// The notice has to arrive as one argument, spaces included, so the argument list is
			// compared element by element.
			EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/vexo/bin/vexokyrnotify", "@administrators",
									    "kyrnotify:system_event", notice}));
			EXPECT_TRUE(Logged(fx, "updater_lib.cpp:N Fail to merge backup destination [\"nas\"] and [\"nas2\"] of "
					       "Network Backup correctly"));
		} else {
			EXPECT_TRUE(calls.empty());
			EXPECT_TRUE(Logged(fx, "updater_lib.cpp:N Success to check merged backup destination of network backup"));
		}
	}
	// The marker of this upgrade's own conversion: removed, nothing checked.
	MigrationFixture fx;
	auto &notify = fx.sb.fake("/usr/vexo/bin/vexokyrnotify");
	// This is the content of the first case, which is reported when there is no marker. That no
	// notice is sent here is therefore due to the marker alone.
	fx.lay({{moved, cases[0].file}, {kMarker, ""}});
	EXPECT_EQ(fx.run_rows({67}), 0);
	fx.expect_after({}, {kMarker});
	EXPECT_TRUE(notify.calls().empty());
}

// ---- value forms, in-process ----

TEST(BackupValueForms, EscapeQuote)
{
	// The size counts the terminating null. "plain" needs 5 + 1 = 6 bytes, so 5 is refused. a"b\c
	// has 5 characters, two of which gain a backslash, so it needs 5 + 2 + 1 = 8, and 7 is
	// refused.
	const struct {
		const char *src;
		int size;
		int result;
		const char *dst;
	} cases[] = {
		{"plain", 6, 0, "plain"},
		{"plain", 5, -1, nullptr},
		{"a\"b\\c", 8, 0, "a\\\"b\\\\c"},
		{"a\"b\\c", 7, -1, nullptr},
		{"\"", 3, 0, "\\\""},
		{"", 1, 0, ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.src);
		char dst[16];
		EXPECT_EQ(EscapeQuote(c.src, dst, c.size), c.result);
		// After a refusal the content of dst is not checked, so callers should not rely on it.
		if (c.dst) {
			EXPECT_STREQ(dst, c.dst);
		}
	}
	char same[8] = "x";
	// The escaped text can be longer than its source, so escaping in place is refused even when,
	// as here, the result would fit.
	EXPECT_EQ(EscapeQuote(same, same, 8), -1);
	EXPECT_EQ(EscapeQuote(nullptr, same, 8), -1);
}

TEST(BackupValueForms, QuotedValueGrowsItsBuffer)
{
	// A null buffer of size 0 is a valid start: the function allocates what it needs and stores
	// the new pointer and size through its arguments.
	char *buf = nullptr;
	int size = 0;
	EXPECT_EQ(SetQuotedValue("abc", &buf, &size), 0);
	EXPECT_STREQ(buf, "\"abc\"");
	// Three characters, two quotes and the terminating null make 6.
	EXPECT_EQ(size, 6);
	EXPECT_EQ(SetQuotedValue("a", &buf, &size), 0);
	EXPECT_STREQ(buf, "\"a\"");
	// "a" needs only 4 bytes, but the buffer keeps its 6: it grows and is not shrunk, so one
	// buffer can serve many values.
	EXPECT_EQ(size, 6);
	EXPECT_EQ(SetQuotedValue(nullptr, &buf, &size), -1);
	// The buffer belongs to the caller, who releases it with free() after the last use, also when
	// the last call failed.
	std::free(buf);
}

TEST(BackupValueForms, Lists)
{
	// An item this long fails to decode. It is dropped without failing the call, and the items
	// after it are still converted.
	const std::string tooLong(5000, 'x');
	// Folders are separated by ":" and a ":" inside a name is written ";,", so "/home;,docs" is
	// the one folder "/home:docs". Apps are separated by commas, and some get new names, such as
	// "lumarium" to "photo". Empty items are dropped in both, so "," gives an empty list.
	const struct {
		bool folders;
		std::string list, json;
	} cases[] = {
		{true, "/public:/home;,docs", "[\"/public\",\"/home:docs\"]"},
		{true, tooLong + "::/a\"b", "[\"/a\\\"b\"]"}, // the first item does not decode
		{true, "", "[]"},
		{false, "lumarium,,blog,mail", "[\"photo\",\"photo_blog\",\"mail\"]"},
		{false, ",", "[]"},
	};
	for (auto &c : cases) {
		// The trace is cut to 30 characters because one list is more than 5000 long.
		SCOPED_TRACE(c.list.substr(0, 30));
		int size = 4;
		// Four bytes hold "[]" but none of the longer results, so those cases make the function
		// enlarge the buffer. It comes from the heap because a buffer that is to be resized cannot
		// be a local array.
		char *buf = static_cast<char *>(std::calloc(1, 4));
		EXPECT_EQ(c.folders ? ConvertFolderListToJson(c.list.c_str(), &buf, &size)
				    : ConvertAppListToJson(c.list.c_str(), &buf, &size),
			  0);
		EXPECT_EQ(std::string(buf), c.json);
		std::free(buf);
	}
}

TEST(BackupValueForms, TimeToEpochInLocalTime)
{
	const char *tz = std::getenv("TZ");
	// The value is copied because the setenv() below may invalidate the pointer that getenv()
	// returned.
	const std::string saved = tz ? tz : "";
	::setenv("TZ", "Europe/Berlin", 1);
	::tzset();
	char out[32];
	EXPECT_EQ(ConvertTimeToEpoch("2026/07/01 12:00", out), 0);
	EXPECT_STREQ(out, "1782900000"); // 10:00 UTC: summer time
	EXPECT_EQ(ConvertTimeToEpoch("2026/01/01 12:00", out), 0);
	EXPECT_STREQ(out, "1767265200"); // 11:00 UTC
	// The form is strict: dashes instead of slashes, or a date without a time, are refused and not
	// guessed at.
	EXPECT_EQ(ConvertTimeToEpoch("2026-01-01 12:00", out), -1);
	EXPECT_EQ(ConvertTimeToEpoch("2026/01/01", out), -1);
	EXPECT_EQ(ConvertTimeToEpoch(nullptr, out), -1);
	// The zone belongs to the whole process, so later tests would see it. If TZ was not set it is
	// removed again, since an empty TZ would mean UTC and not the system's own zone.
	if (tz)
		::setenv("TZ", saved.c_str(), 1);
	else
		::unsetenv("TZ");
	::tzset();
}

TEST(BackupValueForms, CompareHashValue)
{
	VLIBSZHASH *a = VLIBCSzHashAlloc(0), *b = VLIBCSzHashAlloc(0);
	VLIBCSzHashSetValue(&a, "k", "v");
	VLIBCSzHashSetValue(&b, "k", "v");
	VLIBCSzHashSetValue(&a, "only", "x");
	EXPECT_EQ(CompareHashValue("k", a, b), 0);
	// A key that only one side has is a mismatch, and so is one that neither has. Two missing
	// values are thus not equal, in line with the two Network tasks without server_pass that get
	// separate repositories.
	EXPECT_EQ(CompareHashValue("only", a, b), -1);
	EXPECT_EQ(CompareHashValue("none", a, b), -1);
	VLIBCSzHashSetValue(&b, "k", "w");
	// Only "not 0" is required for two differing values, so callers should test for 0 and not for
	// a particular sign.
	EXPECT_NE(CompareHashValue("k", a, b), 0);
	VLIBCSzHashFree(a);
	VLIBCSzHashFree(b);
}

} // namespace
} // namespace vexo::test::updater
