// The shared request helpers in an appliance root: the volume for temporary data and the
// temporary folders, the removal of a tree, the loaders' answers, the tasks bound to a target,
// the destination check, both account pages and the image tool's input file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/accounts.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

// Calls the shared helpers through a probe program run inside the sandbox and compares what it
// prints. The first argument picks the helper and the rest are its input; a helper's failure shows
// in the printed text, such as rc=-1, while the probe itself must still end with status 0. The
// state a helper reads, such as mounts and free bytes, repository and task files or accounts, has
// to be laid before the call. Some tests also write a faults file to make a named library call
// fail, then look at the answer and the error log.
std::string probe(Sandbox &sb, const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {HELPER_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	const auto r = sb.run(argv);
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// Asks only for error records from util.cpp, so the same words from another source or at a lower
// level do not satisfy a test.
bool logged(const Sandbox &sb, const std::string &text)
{
	return testkit::logged(sb.syslog_records(), "util.cpp", text, LOG_ERR);
}

using Avail = std::map<std::string, unsigned long long>;

// statfs lines giving each volume that many free bytes (those not named none).
std::string avail(const Avail &bytes)
{
	std::string out;
	for (const char *v : {"/volume1", "/volume2", "/volumeX1"}) {
		// A volume missing from the map gets 0 free bytes, not an absent line.
		const auto b = bytes.count(v) ? bytes.at(v) : 0;
		// With a block size of 1 the block counts are bytes: 1000 free gives blocks=1001
		// bavail=1000. The extra block keeps the total above the free space, also at 0.
		out += "statfs " + std::string(v) + " bsize=1 blocks=" + std::to_string(b + 1) + " bavail=" +
		       std::to_string(b) + "\n";
	}
	return out;
}

// Internal volumes 1 and 2, expansion-unit volume X1, all mounted; free bytes as given.
void lay_volumes(Sandbox &sb, const Avail &bytes, const std::string &mounts =
							  "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md3 /volume2 ext4 rw 0 0\n"
							  "/dev/md9 /volumeX1 ext4 rw 0 0\n")
{
	// Only this table says what is mounted; the volume table and the folders below are laid for
	// all three volumes in any case.
	sb.proc_file("/proc/mounts", mounts);
	// loc-internal and loc-eunit tell the internal volumes from the one on the expansion unit,
	// which the choice of volume depends on.
	sb.file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n"
					      "/dev/md3 /volume2 normal none loc-internal cnr-internal\n"
					      "/dev/md9 /volumeX1 normal none loc-eunit cnr-eunit\n");
	for (const char *d : {"/volume1", "/volume2", "/volumeX1"})
		sb.dir(d);
	sb.kemu(avail(bytes));
}

TEST(BackupApiTempSpace, TheVolumeForTemporaryData)
{
	struct Row {
		Avail bytes;
		std::string expect;
	};
	// The limit is 1048576 bytes. With 1000 on volume1 and 1001 on volumeX1 both are below it and
	// the single extra byte decides for volumeX1; at 1000 each the internal volume stays.
	const std::vector<Row> rows = {
		// the internal volume is taken from 1048576 bytes on, before much more elsewhere
		{{{"/volume1", 1048576}, {"/volumeX1", 1ULL << 40}}, "/volume1/@tmp"},
		{{{"/volume1", 1048575}, {"/volumeX1", 1ULL << 40}}, "/volumeX1/@tmp"},
		// neither has enough: the internal one unless the other has more
		{{{"/volume1", 1048575}, {"/volumeX1", 1048575}}, "/volume1/@tmp"},
		{{{"/volume1", 1000}, {"/volumeX1", 1001}}, "/volumeX1/@tmp"},
		{{{"/volume1", 1000}, {"/volume2", 999}, {"/volumeX1", 1000}}, "/volume1/@tmp"},
		{{{"/volumeX1", 1}}, "/volumeX1/@tmp"},
		// the most free bytes among internal volumes, a later one winning a tie
		{{{"/volume1", 6000000}, {"/volume2", 5000000}}, "/volume1/@tmp"},
		{{{"/volume1", 5000000}, {"/volume2", 5000000}}, "/volume2/@tmp"},
	};
	for (const Row &r : rows) {
		// Each row gets a new sandbox, so an @tmp folder or free bytes from the row before cannot
		// influence the choice.
		Sandbox sb;
		lay_volumes(sb, r.bytes);
		EXPECT_EQ(probe(sb, {"tmpvol"}), "rc=0\n" + r.expect + "\n") << avail(r.bytes);
	}
}

TEST(BackupApiTempSpace, WithoutAUsableVolumeTheFolderGoesUnderTmp)
{
	Sandbox sb;
	// An empty map leaves all three volumes mounted but with 0 free bytes, so none can be chosen.
	lay_volumes(sb, {});
	EXPECT_EQ(probe(sb, {"tmpvol"}), "rc=-1\nunset\n");
	EXPECT_TRUE(logged(sb, "cannot find a suitable temp space"));
	{
		// The same state that makes tmpvol fail still gives a folder, because tmpfolder falls back
		// to /tmp.
		const std::string out = probe(sb, {"tmpfolder"});
		ASSERT_EQ(out.rfind("rc=0\n/tmp/BKP_TEMP_", 0), 0u) << out;
		// The XXXXXX only supplies the length of the random part, six characters; the closing
		// slash belongs to the answer.
		ASSERT_EQ(out.size(), std::string("rc=0\n/tmp/BKP_TEMP_XXXXXX/\n").size()) << out;
		struct stat st {};
		// Drops the five characters of the rc=0 line and the final newline, six in all, which
		// leaves the path alone.
		ASSERT_EQ(::lstat(sb.host(out.substr(5, out.size() - 6)).c_str(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode));
		// Temporary data may be private, so the folder has to be open to its owner only.
		EXPECT_EQ(st.st_mode & 0777, 0700u);
	}

	// a volume that is not mounted is not used either, however much room it has
	Sandbox unmounted;
	// volume1 has plenty of room but is missing from this mount table, and the mounted volume2 has
	// 0 bytes, so the folder goes under /tmp again.
	lay_volumes(unmounted, {{"/volume1", 1ULL << 40}}, "/dev/md3 /volume2 ext4 rw 0 0\n");
	const std::string out = probe(unmounted, {"tmpfolder"});
	EXPECT_EQ(out.rfind("rc=0\n/tmp/BKP_TEMP_", 0), 0u) << out;

	Sandbox on_volume;
	lay_volumes(on_volume, {{"/volume1", 1ULL << 30}});
	// Given enough room the folder lies in the volume's @tmp; only the prefix is compared because
	// the rest is random.
	EXPECT_EQ(probe(on_volume, {"tmpfolder"}).rfind("rc=0\n/volume1/@tmp/BKP_TEMP_", 0), 0u);
}

TEST(BackupApiRemoveAll, RemovesTheTreeAndNeverFollowsALink)
{
	Sandbox sb;
	sb.file("/keep/inside", "kept");
	sb.file("/data/t/a", "1").file("/data/t/sub/deeper/b", "2").dir("/data/t/empty");
	// The tree holds a link to a folder, one to a file and one to nothing. The removal has to take
	// the links themselves and leave /keep alone.
	sb.symlink("/keep", "/data/t/to_folder");
	sb.symlink("/keep/inside", "/data/t/sub/to_file");
	sb.symlink("/nowhere", "/data/t/dangling");
	sb.symlink("/keep", "/data/top_link");
	sb.file("/data/plain", "x");

	EXPECT_EQ(probe(sb, {"rm", "/data/t"}), "rc=0\n");
	EXPECT_FALSE(sb.exists("/data/t"));
	// Had the removal gone through a link, this file would be missing.
	EXPECT_EQ(sb.read("/keep/inside"), "kept");
	// a link given itself goes, its folder stays whole
	EXPECT_EQ(probe(sb, {"rm", "/data/top_link"}), "rc=0\n");
	EXPECT_FALSE(sb.exists("/data/top_link"));
	EXPECT_EQ(sb.read("/keep/inside"), "kept");
	EXPECT_EQ(probe(sb, {"rm", "/data/plain"}), "rc=0\n");
	EXPECT_FALSE(sb.exists("/data/plain"));
	EXPECT_EQ(probe(sb, {"rm", "/data/missing"}), "rc=0\n");
	// A path below a plain file cannot exist either, so like a missing path it counts as removed
	// already.
	EXPECT_EQ(probe(sb, {"rm", "/data/plain/below"}), "rc=0\n");
	// Unlike a path with nothing behind it, this argument is an error and sets a code.
	EXPECT_EQ(probe(sb, {"rm", "null"}), "rc=-1 err=0x0D00\n");
}

// Repository 1 (rsync) with targets t1 (link key k1), t2 (no key); repository 2 (local);
// tasks 5 (t1, k1), 6 (t1, k2), 7 (t2), 8 (repository 2, t1), 9 (repository 3, which is missing).
void lay_backup(Sandbox &sb)
{
	sb.file("/var/lib/backup/repository/1.json",
		R"({"transfer_type":"rsync","target_type":"single","options":{"remote_host":"nas2"},
"targets":{"t1":{"link_key":"k1"},"t2":{}}})");
	sb.file("/var/lib/backup/repository/2.json",
		R"({"transfer_type":"local","target_type":"multi","targets":{"t1":{"link_key":"k1"}}})");
	// The key is written even when it is empty, as for task 7, while target t2 has no link_key
	// member; checklink takes the two as matching.
	const auto task = [&](int id, const char *name, int repo, const char *target, const char *key) {
		sb.file("/var/lib/backup/task/" + std::to_string(id) + ".json",
			std::string(R"({"name":")") + name + R"(","repo_id":)" + std::to_string(repo) +
				R"(,"target_id":")" + target + R"(","link_key":")" + key + R"("})");
	};
	task(5, "daily", 1, "t1", "k1");
	task(6, "weekly", 1, "t1", "k2");
	task(7, "other", 1, "t2", "");
	task(8, "local", 2, "t1", "k1");
	task(9, "orphan", 3, "t1", "k1");
}

// The probe's second line when the helper filled in neither a result nor an error, so a caller has
// to go by the return value.
const std::string kNoAnswer = R"({"no_answer":true,"success":false})";

TEST(BackupApiLoaders, RepositoryByIdOrByDescription)
{
	Sandbox sb;
	lay_backup(sb);
	struct Row {
		std::string params, expect;
	};
	// A repo_id that is not the number of a stored repository gives 4401. Without repo_id the
	// parameters describe a repository, which keeps id 0, and a description that cannot be used
	// gives 4400. An unknown or missing transfer type also leaves both types empty.
	const std::vector<Row> rows = {
		{R"({"repo_id":1})", "rc=1 id=1 transfer=rsync target=single\n" + kNoAnswer},
		{R"({"repo_id":4})", "rc=0 id=0 transfer= target=\n{\"error\":{\"code\":4401},\"success\":false}"},
		{R"({"repo_id":"1"})", "rc=0 id=0 transfer= target=\n{\"error\":{\"code\":4401},\"success\":false}"},
		{R"({"transfer_type":"rsync","target_type":"single","remote_host":"nas3"})",
		 "rc=1 id=0 transfer=rsync target=single\n" + kNoAnswer},
		// a description the target manager takes nothing from, or refuses, is not valid
		{R"({"transfer_type":"local","target_type":"single"})",
		 "rc=0 id=0 transfer=local target=single\n{\"error\":{\"code\":4400},\"success\":false}"},
		{R"({"transfer_type":"rsync","target_type":"single","port":873})",
		 "rc=0 id=0 transfer=rsync target=single\n{\"error\":{\"code\":4400},\"success\":false}"},
		{R"({"transfer_type":"ftp","target_type":"single","remote_host":"x"})",
		 "rc=0 id=0 transfer= target=\n{\"error\":{\"code\":4400},\"success\":false}"},
		{R"({"target_type":"single","remote_host":"x"})",
		 "rc=0 id=0 transfer= target=\n{\"error\":{\"code\":4400},\"success\":false}"},
	};
	for (const Row &r : rows)
		EXPECT_EQ(probe(sb, {"request", "loadrepo", r.params}), r.expect + "\n") << r.params;
}

TEST(BackupApiLoaders, TaskWithItsRepositoryOrANewTaskForATarget)
{
	Sandbox sb;
	lay_backup(sb);
	// The file exists, but its repo_id is text, so loading the task fails just as it would for a
	// damaged record.
	sb.file("/var/lib/backup/task/10.json", R"({"name":"broken","repo_id":"1"})");
	struct Row {
		std::string params, expect, log;
	};
	// Task 9 shows a half-done load: the task is filled in, its repository is not, and the result
	// is 0. For a new task enc_port decides encryption only with the rsync repository: the number
	// 1 gives true, the text x false, and the local repository 2 leaves it unset. A numeric target
	// id 7 is taken as the text 7.
	const std::vector<Row> rows = {
		{R"({"task_id":5})", "rc=1 task=5 target=t1 encrypt=unset repo=1\n" + kNoAnswer, ""},
		{R"({"task_id":10})", "rc=0 task=0 target= encrypt=unset repo=0\n" + kNoAnswer, "task[10]: load failed"},
		{R"({"task_id":9})", "rc=0 task=9 target=t1 encrypt=unset repo=0\n" + kNoAnswer, "repo[3]: load failed"},
		{R"({"task_id":0})", "rc=0 task=0 target= encrypt=unset repo=0\n" + kNoAnswer, "init failed"},
		{R"({"repo_id":4,"target_id":"t1"})",
		 "rc=0 task=0 target= encrypt=unset repo=0\n{\"error\":{\"code\":4401},\"success\":false}", "repo load failed"},
		{R"({"repo_id":1,"target_id":"t9","enc_port":1})", "rc=1 task=0 target=t9 encrypt=true repo=1\n" + kNoAnswer, ""},
		{R"({"repo_id":1,"target_id":"t9","enc_port":"x"})", "rc=1 task=0 target=t9 encrypt=false repo=1\n" + kNoAnswer,
		 ""},
		{R"({"repo_id":2,"target_id":"t9","enc_port":1})", "rc=1 task=0 target=t9 encrypt=unset repo=2\n" + kNoAnswer, ""},
		{R"({"repo_id":1,"target_id":7})", "rc=1 task=0 target=7 encrypt=unset repo=1\n" + kNoAnswer, ""},
		{R"({"repo_id":1,"target_id":""})", "rc=0 task=0 target= encrypt=unset repo=1\n" + kNoAnswer, "target[] set failed"},
	};
	for (const Row &r : rows) {
		EXPECT_EQ(probe(sb, {"request", "loadtask", r.params}), r.expect + "\n") << r.params;
		if (!r.log.empty()) {
			// The rows share one sandbox and so one log; each expected text therefore differs from
			// those of the rows before.
			EXPECT_TRUE(logged(sb, r.log)) << r.log;
		}
	}
}

TEST(BackupApiTargets, LinkKeysAndTheTasksOfATarget)
{
	Sandbox sb;
	lay_backup(sb);
	struct Row {
		std::string repo, target, task, expect;
	};
	// The columns are repository, target, task and result. Task 5 holds k1 like target t1 and
	// passes, task 6 holds k2 and does not. Task -1 and an empty target pass without a comparison
	// of keys, while an unknown task, repository or target is refused.
	const std::vector<Row> rows = {
		{"1", "t1", "5", "1"}, {"1", "t1", "6", "0"},  {"1", "t2", "7", "1"}, {"1", "t1", "-1", "1"},
		{"1", "", "6", "1"},   {"1", "t1", "11", "0"}, {"4", "t1", "5", "0"}, {"1", "t3", "5", "0"},
		{"1", "t1", "8", "0"}, // a task of another repository cannot be bound
	};
	for (const Row &r : rows)
		EXPECT_EQ(probe(sb, {"checklink", r.repo, r.target, r.task}), r.expect + "\n")
			<< r.repo << " " << r.target << " " << r.task;

	EXPECT_EQ(probe(sb, {"tasks", "1", "t1", ""}), "id 5\nid 6\nname daily\nname weekly\n");
	// The key filters only the names: both ids stay, but of the names only weekly is left, whose
	// task holds k2.
	EXPECT_EQ(probe(sb, {"tasks", "1", "t1", "k2"}), "id 5\nid 6\nname weekly\n");
	// The target id has to match whole; t is the beginning of t1 and t2 and still finds nothing.
	EXPECT_EQ(probe(sb, {"tasks", "1", "t", ""}), "");
	sb.file("/var/lib/backup/journal", "").file("/var/lib/backup/faults", "Task::list 1 1\n");
	// With Task::list failing the ids are gone but the names remain, so the two lists do not hang
	// on the same call.
	EXPECT_EQ(probe(sb, {"tasks", "1", "t1", ""}), "name daily\nname weekly\n");
}

TEST(BackupApiDestination, EveryStatusAndKind)
{
	struct Row {
		std::string transfer, target_type, state, expect;
	};
	// States 0, 1 and 3 count as good even with an error number beside them; in the others the
	// error decides, partly by transfer type: error 3 gives 4420 for image_remote but 4455 for
	// local. A status_text is translated value by value only in the row with error 25 and valid
	// JSON, where 27 becomes 4457 and both the unknown 99 and the text x become 4401. In the other
	// rows the details stay untouched.
	const std::vector<Row> rows = {
		{"rsync", "single", R"("status":0)", "0 untouched"},
		{"rsync", "single", R"("status":1,"error":27)", "0 untouched"},
		{"rsync", "single", R"("status":3,"error":27)", "0 untouched"},
		{"rsync", "single", R"("status":2,"error":27)", "4457 untouched"},
		{"rsync", "single", R"("status":6,"error":19)", "4401 untouched"},
		{"local", "single", R"("status":6,"error":1000)", "4434 untouched"},
		{"rsync", "single", R"("status":-1,"error":25,"status_text":"{\"a\":27,\"b\":99,\"c\":\"x\"}")",
		 R"(4455 {"a":4457,"b":4401,"c":4401})"},
		{"rsync_cairnbox", "single", R"("status":-1,"error":25,"status_text":"not json")", "4455 untouched"},
		{"rsync_cairnbox", "single", R"("status":-1,"error":30,"status_text":"{\"a\":27}")", "4480 untouched"},
		{"rsync", "single", R"("status":-1,"error":1)", "4401 untouched"},
		{"cloud", "cloud", R"("status":-1,"error":43)", "4440 untouched"},
		{"cloud", "cloud", R"("status":-1,"error":1)", "4401 untouched"},
		{"image_remote", "image", R"("status":-1,"error":3)", "4420 untouched"},
		{"image_remote", "image", R"("status":-1,"error":1)", "4455 untouched"},
		{"local", "single", R"("status":-1,"error":3)", "4455 untouched"},
		{"image_local", "image", R"("status":-1,"error":3)", "4455 untouched"},
		{"ftp", "single", R"("status":0)", "4401 untouched"}, // a kind without a target manager
	};
	Sandbox sb;
	sb.file("/var/lib/backup/task/5.json", R"({"name":"daily","repo_id":1,"target_id":"t1"})");
	for (const Row &r : rows) {
		// Only the repository file changes from row to row; task 5 keeps pointing at target t1 in
		// it.
		sb.file("/var/lib/backup/repository/1.json", R"({"transfer_type":")" + r.transfer + R"(","target_type":")" +
								     r.target_type + R"(","targets":{"t1":{)" + r.state + "}}}");
		EXPECT_EQ(probe(sb, {"checkdest", "5"}), r.expect + "\n") << r.transfer << " " << r.state;
	}
	sb.file("/var/lib/backup/repository/1.json", R"({"transfer_type":"rsync","target_type":"single","targets":{}})");
	sb.file("/var/lib/backup/journal", "").file("/var/lib/backup/faults", "TargetManager::setTask 1 27\n");
	// When the target manager cannot take the task, the answer is the general 4401.
	EXPECT_EQ(probe(sb, {"checkdest", "5"}), "4401 untouched\n");
}

// Local users admin, amy, bob; domain users carl and dora (whom the name service does not
// know); LDAP user eve; local groups users, administrators, staff; domain groups sales and
// ghost (unknown to the name service).
void lay_accounts(Sandbox &sb)
{
	// administrators gets no description on purpose, so its entries have to show an empty one.
	testkit::Accounts()
		.passwd("admin", 1024, 100, "System default user", "/var/services/homes/admin")
		.passwd("amy", 1026, 100, "Amy Pond", "/var/services/homes/amy")
		.passwd("bob", 1027, 100, "", "/var/services/homes/bob")
		.group("users", 100, "admin,amy,bob")
		.group("administrators", 101, "admin")
		.group("staff", 102)
		.group_desc("users", "All users")
		.group_desc("staff", "The staff")
		.lay(sb);
	// The fields are name, id and description. The empty id is what makes dora, and ghost below,
	// unknown to the name service although they are still listed.
	sb.file("/var/lib/vexoos/domain_users", "DOM\\carl:200001:Carl C\nDOM\\dora::Dora\n");
	sb.file("/var/lib/vexoos/ldap_users", "eve@ldap:300001:Eve\n");
	sb.file("/var/lib/vexoos/domain_groups", "DOM\\sales:200100:Sales\nDOM\\ghost::\n");
}

std::string user(const char *name, const char *uid, const char *descr, bool enable)
{
	// The members stand in the alphabetical order of the answer. Names are pasted without
	// escaping, so a domain name has to arrive with its backslash already doubled for JSON.
	return std::string(R"({"descr":")") + descr + R"(","enable":)" + (enable ? "true" : "false") +
	       R"(,"group":"user","name":")" + name + R"(","uid":")" + uid + R"("})";
}

std::string group(const char *name, const char *gid, const char *descr, bool enable)
{
	// A group differs from a user in the @ before its name, and its group id is still given under
	// uid.
	return std::string(R"({"descr":")") + descr + R"(","enable":)" + (enable ? "true" : "false") +
	       R"(,"group":"group","name":"@)" + name + R"(","uid":")" + gid + R"("})";
}

std::string page(const std::vector<std::string> &entries, long long total)
{
	// total is passed separately because it counts accounts that match but are not shown on the
	// page.
	std::string out = "rc=1\n{\"total\":" + std::to_string(total) + ",\"user\":[";
	for (std::size_t i = 0; i < entries.size(); ++i)
		out += (i ? "," : "") + entries[i];
	return out + "]}\n";
}

TEST(BackupApiAccounts, ListParameters)
{
	Sandbox sb;
	struct Row {
		std::string params, expect;
	};
	// The type number is a sum of sources: 1 local, 2 domain and 8 LDAP, so all is 11. Type names
	// are compared with their case. A missing limit means -1, no limit, but a limit of null
	// becomes 0. The offset 4294967299 lies beyond 32 bits and must arrive uncut.
	const std::vector<Row> rows = {
		{R"({"type":"all"})", "type=11 group=0 offset=0 limit=-1 substr=[]"},
		{R"({"type":"ldap_user"})", "type=8 group=0 offset=0 limit=-1 substr=[]"},
		{R"({"type":"ldap_group"})", "type=8 group=1 offset=0 limit=-1 substr=[]"},
		{R"({"type":"domain_user"})", "type=2 group=0 offset=0 limit=-1 substr=[]"},
		{R"({"type":"domain_group"})", "type=2 group=1 offset=0 limit=-1 substr=[]"},
		{R"({"type":"local_user"})", "type=1 group=0 offset=0 limit=-1 substr=[]"},
		{R"({"type":"local_group","offset":4294967299,"limit":7,"substr":"a"})",
		 "type=1 group=1 offset=4294967299 limit=7 substr=[a]"},
		{R"({"type":"LOCAL_USER","offset":"x","limit":null,"substr":5})", "type=0 group=0 offset=0 limit=0 substr=[5]"},
		{R"({"type":1})", "type=0 group=0 offset=0 limit=-1 substr=[]"},
	};
	for (const Row &r : rows)
		EXPECT_EQ(probe(sb, {"request", "listparam", r.params}), r.expect + "\n") << r.params;
}

TEST(BackupApiAccounts, HoldersOfAPrivilege)
{
	Sandbox sb;
	lay_accounts(sb);
	// The holder gone has an id that no account has. Only administrators sets removable; the
	// others are expected to be removable by default.
	const std::string holders = R"([{"group":false,"id":1024,"name":"admin"},
{"group":true,"id":101,"name":"administrators","removable":false},{"group":false,"id":1026,"name":"amy"},
{"group":false,"id":99999,"name":"gone"},{"group":false,"id":200001,"name":"DOM\\carl"}])";
	const auto list = [&](const std::string &params) { return probe(sb, {"request", "priv", params, holders}); };
	const std::string admin = R"({"descr":"System default user","group":"user","name":"admin","removable":true,"uid":"1024"})";
	const std::string amy = R"({"descr":"Amy Pond","group":"user","name":"amy","removable":true,"uid":"1026"})";
	const std::string admins = R"({"descr":"","group":"group","name":"@administrators","removable":false,"uid":"101"})";
	const std::string carl = R"({"descr":"Carl C","group":"user","name":"DOM\\carl","removable":true,"uid":"200001"})";
	// The offset counts places in the stored list: admin is 0, administrators 1 and amy 2.
	EXPECT_EQ(list(R"({"type":"all","offset":2,"limit":1})"), page({amy}, 5));
	EXPECT_EQ(list(R"({"type":"all"})"), page({admin, admins, amy, carl}, 5));
	// an account that cannot be found, or of a kind not asked for, counts but is not shown
	EXPECT_EQ(list(R"({"type":"local_user"})"), page({admin, amy}, 4));
	// All four user holders count, whatever their source. Offset 1 passes over admin; amy and gone
	// are then left out, and carl remains.
	EXPECT_EQ(list(R"({"type":"domain_user","offset":1})"), page({carl}, 4));
	EXPECT_EQ(list(R"({"type":"local_group"})"), page({admins}, 1));
	EXPECT_EQ(list(R"({"type":"all","limit":0})"), page({}, 5));
	// 4294967296 cut to 32 bits would be 0 and would show the first page, so the empty page proves
	// the full width.
	EXPECT_EQ(list(R"({"type":"all","offset":4294967296})"), page({}, 5));
}

TEST(BackupApiAccounts, AccountsWithoutAPrivilege)
{
	Sandbox sb;
	lay_accounts(sb);
	// The last holder is a group whose id equals admin's user id. admin must still come out as
	// enabled, so a holder has to match in kind as well as in number.
	const std::string holders = R"([{"group":false,"id":1026,"name":"amy"},{"group":true,"id":101,"name":"administrators"},
{"group":true,"id":1024,"name":"not a user"}])";
	const auto list = [&](const std::string &params) { return probe(sb, {"request", "nonpriv", params, holders}); };
	// enable is false for an account that already holds the privilege, here amy and the group
	// administrators.
	const std::string admin = user("admin", "1024", "System default user", true);
	const std::string amy = user("amy", "1026", "Amy Pond", false);
	const std::string bob = user("bob", "1027", "", true);
	const std::string carl = user("DOM\\\\carl", "200001", "Carl C", true);
	const std::string eve = user("eve@ldap", "300001", "Eve", true);
	const std::string users = group("users", "100", "All users", true);
	const std::string admins = group("administrators", "101", "", false);
	const std::string staff = group("staff", "102", "The staff", true);
	const std::string sales = group("DOM\\\\sales", "200100", "Sales", true);

	// every user of the filter, then every group; accounts the name service lacks are left out
	EXPECT_EQ(list(R"({"type":"all"})"), page({admin, amy, bob, carl, eve, users, admins, staff, sales}, 11));
	// dora and ghost are missing from the page above but are part of its total of 11, which is six
	// users and five groups.
	EXPECT_TRUE(logged(sb, "VEXOUserGet for DOM\\dora failed"));
	EXPECT_TRUE(logged(sb, "VEXOGroupGetGID for DOM\\ghost failed"));
	// past the six users the groups continue the sequence
	EXPECT_EQ(list(R"({"type":"all","offset":8,"limit":10})"), page({staff, sales}, 11));
	// Places 4 to 6 are dora, eve and the group users. dora uses up a place without being shown,
	// so a limit of 3 gives two entries.
	EXPECT_EQ(list(R"({"type":"all","offset":4,"limit":3})"), page({eve, users}, 11));
	// Places 2 to 5 are bob, carl, dora and eve, which fills the limit of 4. The groups are then
	// not looked at, and the total stays at the six users.
	EXPECT_EQ(list(R"({"type":"all","offset":2,"limit":4})"), page({bob, carl, eve}, 6)); // the page is full
	// A limit of 0 counts as full from the start, so again only the users are in the total.
	EXPECT_EQ(list(R"({"type":"all","limit":0})"), page({}, 6));
	// The capital A finds admin and amy, so the search ignores case, and the total counts only the
	// matches.
	EXPECT_EQ(list(R"({"type":"local_user","substr":"A"})"), page({admin, amy}, 2));
	EXPECT_EQ(list(R"({"type":"local_group","offset":1,"limit":1})"), page({admins}, 3));
	EXPECT_EQ(list(R"({"type":"ldap_group"})"), page({}, 0));
	// A negative offset gives an empty page with total 0, although three local users exist.
	EXPECT_EQ(list(R"({"type":"local_user","offset":-1})"), page({}, 0));
	// offsets and limits past 32 bits: an empty page, and no limit
	EXPECT_EQ(list(R"({"type":"local_user","offset":4294967297})"), page({}, 3));
	// Cut to 32 bits this limit would be 1 and only admin would be shown.
	EXPECT_EQ(list(R"({"type":"local_user","limit":4294967297})"), page({admin, amy, bob}, 3));
	// Cut to 32 bits the offset would be 2 and bob would be shown. The users do not fill the page,
	// so the groups are counted too.
	EXPECT_EQ(list(R"({"type":"all","offset":4294967298,"limit":1})"), page({}, 11));

	sb.file("/var/lib/vexoos/journal", "").file("/var/lib/vexoos/faults", "VLIBUserInfoEnumBySubstr 1 0x0D00\n"
									    "VLIBGroupInfoEnumBySubstr 1 0x0D00\n");
	// A failed listing gives rc=0 and an empty object, which a caller can tell from an empty page
	// with its total.
	EXPECT_EQ(list(R"({"type":"local_user","limit":2})"), "rc=0\n{}\n");
	// The text has to match the logged message letter for letter, its spelling included.
	EXPECT_TRUE(logged(sb, "VLIBUserInfoEnum failed offset:0 limit:2 auth_tyep:1"));
	EXPECT_EQ(list(R"({"type":"local_group"})"), "rc=0\n{}\n");
	EXPECT_TRUE(logged(sb, "VLIBGroupInfoEnumBySubstr failed"));

	// without root rights the lookup is still tried, and fails here as before
	sb.file("/var/lib/vexoos/journal", "").file("/var/lib/vexoos/faults", "ProcessPrivilege::BeRoot 1 0x0100\n");
	EXPECT_EQ(list(R"({"type":"domain_user"})"), page({carl}, 2));
	EXPECT_TRUE(logged(sb, "be root failed"));
	// The journal shows that root rights were asked for, so the message in the log comes from a
	// real attempt.
	EXPECT_NE(sb.read("/var/lib/vexoos/journal").find("ProcessPrivilege::BeRoot\n"), std::string::npos);
}

TEST(BackupApiImageRestore, InputFileOfTheImageTool)
{
	Sandbox sb;
	// The arguments after genimg are the application names, the destination, the metadata path and
	// the data path; the last is empty here.
	const std::string out = probe(sb, {"genimg", R"(["mysql","photo"])", "/volume1/x", "meta", ""});
	ASSERT_EQ(out.rfind("true /tmp/restore_file_", 0), 0u) << out;
	// Skips the five characters of "true " and stops before the newline, which leaves the file's
	// path.
	const std::string path = out.substr(5, out.find('\n') - 5);
	// The text is compared exactly, tabs and spaces around the colons included. Each application
	// gives one entry, and its source is put together from the fixed folder, the name and the
	// metadata path.
	EXPECT_EQ(sb.read(path), "{\n"
				 "\t\"restore_obj\" : \n"
				 "\t[\n"
				 "\t\t{\n"
				 "\t\t\t\"dest\" : \"/volume1/x\",\n"
				 "\t\t\t\"source\" : \"/@app/@Application/mysql/meta\"\n"
				 "\t\t},\n"
				 "\t\t{\n"
				 "\t\t\t\"dest\" : \"/volume1/x\",\n"
				 "\t\t\t\"source\" : \"/@app/@Application/photo/meta\"\n"
				 "\t\t}\n"
				 "\t]\n"
				 "}\n");
	struct stat st {};
	ASSERT_EQ(::stat(sb.host(path).c_str(), &st), 0);
	// Only the owner may read or write the file.
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	const std::string both = probe(sb, {"genimg", R"(["mysql"])", "/d", "meta", "data/db"});
	// With both paths given, one application yields two entries, metadata first and data second,
	// both with the same destination.
	EXPECT_NE(both.find("\"source\" : \"/@app/@Application/mysql/meta\"\n\t\t},\n\t\t{\n\t\t\t\"dest\" : \"/d\",\n"
			    "\t\t\t\"source\" : \"/@app/@Application/mysql/data/db\"\n"),
		  std::string::npos)
		<< both;
	// An empty list of applications is no error, and the metadata path may be empty as long as
	// there is a data path.
	EXPECT_EQ(probe(sb, {"genimg", "[]", "/d", "", "data"}).substr(0, 5), "true ");

	EXPECT_EQ(probe(sb, {"genimg", R"(["mysql"])", "/d", "", ""}), "false unset\n");
	EXPECT_TRUE(logged(sb, "both metaPath and dataPath are empty"));
	// Each name has to be a text that is a single path component. In the last list ok comes first,
	// yet the name with a zero byte after it makes the whole call fail.
	for (const char *apps : {R"(["../x"])", R"(["a/b"])", R"([".."])", R"([7])", R"(["ok","x\u0000y"])"})
		EXPECT_EQ(probe(sb, {"genimg", apps, "/d", "meta", ""}), "false unset\n") << apps;
}

} // namespace

} // namespace vexo::test::backupapi
