// The target handlers in an appliance root, through webapi-run: create with the configured link
// key, set changing nothing, delete with busy, idle and no tasks and its log texts, find's
// encryption choice, the candidate folder, space and properties in 64 bits, the owner and the
// holders changed under the caller's identity, target ids that are no path component, and the
// bad-parameter fixture on the twelve rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "backup_accounts.hpp"
#include "error.h"
#include "handler_fixture.hpp"
#include "request_call.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

const char *const kTarget = "VEXO.Backup.Target";
const char *const kOwner = "VEXO.Backup.Target.Owner";
const char *const kHolders = "VEXO.Backup.Target.PrivilegedUser";

// Sends one request to kTarget through call. The options go on unchanged, so a test can add
// "--demo" for demo mode or "--uid" with a number for the caller's identity; without them the call
// runs with the defaults of webapi-run.
std::string target(Sandbox &sb, const std::string &method, const std::string &params,
		   const std::vector<std::string> &options = {})
{
	return call(sb, kTarget, method, params, options);
}

// Lays one task file. The id gives the file name, the "id" member and the name, so id 5 becomes
// 5.json with the name "task5", the text later expected in the log. target_id is pasted into the
// JSON without escaping, so it must hold no quote or backslash.
void task(Sandbox &sb, int id, int repo_id, const std::string &target_id)
{
	sb.file("/var/lib/backup/task/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"task" + std::to_string(id) + "\",\"repo_id\":" +
			std::to_string(repo_id) + ",\"target_id\":\"" + target_id + "\",\"options\":{}}",
		0600);
}

// Accounts: 1026 admin (in "administrators"), 1027 plain, 1028 the creator of repository 1 and
// the owner of its target "t1". Repository 1 is a local share with three targets; repository 2
// an rsync destination with one.
void lay(Sandbox &sb)
{
	lay_backup_accounts(sb);
	// The three targets differ on purpose. t1 has all that the property and space answers need. t2
	// has no owner_uid and no used_size, which makes the owner and space requests fail, and an
	// empty task_name, which the log text leaves out. t3 has an owner_uid above 2147483647, to
	// show that ids are read as unsigned.
	sb.file("/var/lib/backup/repository/1.json", R"({"id":1,"name":"one","transfer_type":"local",
		"target_type":"share","options":{"share":"s1","creator_uid":1028,"candidate_dir":"/volume1/s1/new"},
		"targets":{
		"t1":{"link_key":"k1","owner":"maker","owner_uid":1028,"task_name":"job","host":"nas2",
		      "source_ip":"10.0.0.2","bkp_folder":"/s/a","bkp_app":"photo","enable_thum":true,
		      "used_size":5000000000,"support_change_owner":true,"support_edit_white_list":false,
		      "support_multi_version":true},
		"t2":{"owner":"maker","task_name":"","host":"nas3"},
		"t3":{"owner_uid":3000000000}}})",
		0600);
	// r1 has an empty host and no support_multi_version, r2 has no task_name. The find test relies
	// on both gaps: the missing flag is answered as false, while the empty or missing names are
	// left out of the answer.
	sb.file("/var/lib/backup/repository/2.json", R"({"id":2,"name":"two","transfer_type":"rsync",
		"target_type":"share","options":{"remote_host":"h"},
		"targets":{"r1":{"task_name":"far","host":""},"r2":{"support_multi_version":true}}})",
		0600);
}

// A missing journal reads as an empty one, so a check for "nothing was called" holds whether the
// file was emptied by faults or not yet made.
std::string journal(Sandbox &sb)
{
	return sb.exists("/var/lib/backup/journal") ? sb.read("/var/lib/backup/journal") : "";
}

// Looks for a piece of text, not a whole line. Callers that end it with a newline also pin the end
// of the entry, so that no further field can follow; callers that check for the absence of a call
// give just its name.
bool journalled(Sandbox &sb, const std::string &line)
{
	return journal(sb).find(line) != std::string::npos;
}

// A fresh journal, so that the fault lines count from the next request.
void faults(Sandbox &sb, const std::string &lines)
{
	// Each fault line holds a function, which of its calls fails, and the error it fails with:
	// "TargetManager::init 2 5" lets the first init pass and fails the second with 5. Both files
	// are replaced, so faults of an earlier step do not linger, and neither do its journal
	// entries.
	sb.file("/var/lib/backup/journal", "").file("/var/lib/backup/faults", lines);
}

// The next change of identity fails, with fresh journals.
void fail_next_be_user(Sandbox &sb)
{
	// The identity change has its own faults and journal under vexoos, apart from those of the
	// backup library. "1 1" fails the first call after the journal is emptied, and a later one
	// goes through, so the tests can repeat the same request at once and see it succeed.
	sb.file("/var/lib/vexoos/faults", "ProcessPrivilege::BeUser 1 1\n").file("/var/lib/vexoos/journal", "");
	faults(sb, "");
}

// The backup log, one entry a line with its fields split by tabs: the event, an id and a text. It
// is not the syslog, which the tests read through sb.syslog(). A missing log reads as empty.
std::string log_of(Sandbox &sb)
{
	return sb.exists("/var/lib/backup/log") ? sb.read("/var/lib/backup/log") : "";
}

TEST(TargetCreateSet, CreateTakesTheConfiguredLinkKeySetChangesNothing)
{
	Sandbox sb;
	lay(sb);
	const std::string create = R"({"repo_id":1,"name":"mine","source":"nas9"})";
	// The three steps of create fail one after another: making the manager, its readiness check,
	// and the creation itself. All three answer 4401, even for library error 26, whereas delete,
	// find and the property requests pass that error through WebApiErrGet.
	faults(sb, "TargetManager::factory 1 1\n");
	EXPECT_EQ(target(sb, "create", create), error_line(4401));
	faults(sb, "TargetManager::init 1 5\n");
	EXPECT_EQ(target(sb, "create", create), error_line(4401));
	faults(sb, "TargetManager::createTarget 1 26\n");
	EXPECT_EQ(target(sb, "create", create), error_line(4401));
	EXPECT_EQ(target(sb, "create", create, {"--demo"}), error_line(116));

	// without the setting the empty key goes; made as "fake" whatever the name
	faults(sb, "");
	// The journal entry holds the name, the link key and the caller's uid. With no key configured
	// the middle field is empty, hence the two tabs in a row.
	EXPECT_EQ(target(sb, "create", create, {"--uid", "1027"}), kDone);
	EXPECT_TRUE(journalled(sb, "TargetManager::createTarget\tfake\t\t1027\n")) << journal(sb);
	sb.file("/etc/vexoinfo.conf", "backup_target_link_key=\"lk-42\"\n", 0644);
	EXPECT_EQ(target(sb, "create", create, {"--uid", "1026"}), kDone);
	EXPECT_TRUE(journalled(sb, "TargetManager::createTarget\tfake\tlk-42\t1026\n")) << journal(sb);
	// Both creations asked for the same name, so the first is stored as "fake" and the second as
	// "fake_1". The first belongs to "plain", the account of uid 1027, which shows that the owner
	// comes from the caller and not from the request.
	const Json::Value stored = parse_json(sb.read("/var/lib/backup/repository/1.json"))["targets"];
	EXPECT_EQ(stored["fake"]["owner"], "plain");
	EXPECT_EQ(stored["fake_1"]["link_key"], "lk-42");

	faults(sb, "");
	// No repository 7 is laid, yet the request succeeds and gives its two parameters back. With
	// the empty journal this shows that set does not look the repository up; a change that makes
	// it load one would break both checks.
	EXPECT_EQ(target(sb, "set", R"({"repo_id":7,"target_id":"abc"})"),
		  "{\"data\":{\"repo_id\":7,\"target_id\":\"abc\"},\"success\":true}\n");
	EXPECT_EQ(journal(sb), "");
	EXPECT_EQ(target(sb, "set", R"({"repo_id":7,"target_id":"abc"})", {"--demo"}), error_line(116));
}

TEST(TargetDelete, BusyTasksStopItIdleTasksGoWithIt)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, 1, "t1");
	task(sb, 6, 1, "t1");
	task(sb, 7, 1, "t2"); // another target's task stays
	// Status 2 in the job file makes task 6 busy, while task 5 has no job file and counts as idle.
	// One busy task among the two is enough to stop the deletion.
	sb.file("/var/lib/backup/job/6.json", "{\"status\":2}", 0600);
	sb.file("/var/lib/backup/last_result/5.json", "{\"result\":\"done\"}", 0600);
	sb.file("/var/lib/backup/progress/5.json", "{\"stage\":\"x\"}", 0600);
	// An empty cache directory for t1 is laid so that its removal along with the target can be
	// seen.
	sb.dir("/var/lib/backup/cache", 0700).dir("/var/lib/backup/cache/repository", 0700);
	sb.dir("/var/lib/backup/cache/repository/1", 0700).dir("/var/lib/backup/cache/repository/1/t1", 0700);
	// Kept to compare the whole file after the refusal, which catches a partial change as well as
	// a removed target.
	const std::string before = sb.read("/var/lib/backup/repository/1.json");
	const std::string del = R"({"repo_id":1,"target_id":"t1"})";
	EXPECT_EQ(target(sb, "delete", del, {"--demo"}), error_line(116));
	// The busy check must cover all the tasks of the target before the first one is removed. If
	// tasks were removed as they were checked, idle task 5 would already be gone when task 6 stops
	// the request, and the log would hold its entry.
	EXPECT_EQ(target(sb, "delete", del), error_line(4425));
	EXPECT_EQ(sb.read("/var/lib/backup/repository/1.json"), before);
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/5.json"));
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/6.json"));
	EXPECT_EQ(log_of(sb), "");

	// Without its job file task 6 is idle too, so the same request now goes through.
	sb.run({"/bin/rm", "/var/lib/backup/job/6.json"});
	EXPECT_EQ(target(sb, "delete", del), kDone);
	for (const char *gone : {"/var/lib/backup/task/5.json", "/var/lib/backup/task/6.json",
				 "/var/lib/backup/last_result/5.json", "/var/lib/backup/progress/5.json",
				 "/var/lib/backup/cache/repository/1/t1"})
		EXPECT_FALSE(sb.exists(gone)) << gone;
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/7.json"));
	EXPECT_FALSE(parse_json(sb.read("/var/lib/backup/repository/1.json"))["targets"].isMember("t1"));
	// Tasks are logged one by one in id order, with their own ids, and the target last, with the
	// repository's id. Where there were tasks, the target's text is their names joined by a comma,
	// not the description seen in the next test.
	EXPECT_EQ(log_of(sb), "task_delete\t5\ttask5\ntask_delete\t6\ttask6\ntarget_delete\t1\ttask5, task6\n");

	// a task that cannot be removed is logged and stays; the target goes all the same
	Sandbox other;
	lay(other);
	task(other, 5, 1, "t1");
	task(other, 6, 1, "t1");
	// The first Task::remove fails, which hits task 5. It gets no task_delete entry, but its name
	// still stands in the target's entry, as that text lists the tasks found and not those
	// removed.
	faults(other, "Task::remove 1 26\n");
	EXPECT_EQ(target(other, "delete", del), kDone);
	EXPECT_TRUE(other.exists("/var/lib/backup/task/5.json"));
	EXPECT_FALSE(other.exists("/var/lib/backup/task/6.json"));
	EXPECT_FALSE(parse_json(other.read("/var/lib/backup/repository/1.json"))["targets"].isMember("t1"));
	EXPECT_EQ(log_of(other), "task_delete\t6\ttask6\ntarget_delete\t1\ttask5, task6\n");
	// Two syslog lines are expected from target.cpp for the one failure, one naming task5 and one
	// general. The two texts do not contain each other, so both have to be searched for.
	int logged = 0;
	for (const std::string &l : other.syslog())
		if (l.find("target.cpp:") != std::string::npos &&
		    (l.find("task: task5 delete fail") != std::string::npos || l.find("task delete fail") != std::string::npos))
			++logged;
	EXPECT_EQ(logged, 2);
}

TEST(TargetDelete, WithoutTasksTheLogTextDescribesTheTarget)
{
	// The log text is built from what getTargetInfo gives. If that fails, as for the unknown t9,
	// just the id is left; if the manager for the description is not ready, the text is empty.
	// Neither stops the deletion, so the answer depends on removeTarget alone in these cases.
	const struct {
		const char *target;
		const char *faults;
		std::string answer;
		const char *log;
	} cases[] = {
		{"t1", "", kDone, "target_delete\t1\tid: t1, task-owner: maker, task-name: job, source-host: nas2\n"},
		// an empty task name is left out
		{"t2", "", kDone, "target_delete\t1\tid: t2, task-owner: maker, source-host: nas3\n"},
		{"t1", "TargetManager::getTargetInfo 1 26\n", kDone, "target_delete\t1\tid: t1\n"},
		// the second readiness check is the description's
		{"t1", "TargetManager::init 2 5\n", kDone, "target_delete\t1\t\n"},
		// a failing removal answers the mapped code and leaves both entries
		{"t1", "TargetManager::removeTarget 1 26\n", error_line(WebApiErrGet(26, 4401)),
		 "target_delete\t1\tid: t1, task-owner: maker, task-name: job, source-host: nas2\n"
		 "target_delete_failed\t1\tid: t1, task-owner: maker, task-name: job, source-host: nas2\n"},
		{"t9", "", error_line(WebApiErrGet(26, 4401)), "target_delete\t1\tid: t9\ntarget_delete_failed\t1\tid: t9\n"},
	};
	// A new root for each case, because a deletion removes the target and adds to the log, and the
	// log is compared as a whole.
	for (const auto &c : cases) {
		Sandbox sb;
		lay(sb);
		faults(sb, c.faults);
		EXPECT_EQ(target(sb, "delete", std::string(R"({"repo_id":1,"target_id":")") + c.target + "\"}"), c.answer)
			<< c.target << " " << c.faults;
		EXPECT_EQ(log_of(sb), c.log) << c.target << " " << c.faults;
	}
	Sandbox sb;
	lay(sb);
	// Here the failure comes before the description: the repository does not exist, or the first
	// readiness check fails. The request ends with 4401 and nothing is logged, unlike the case
	// above where the second init fails and the target is still deleted.
	EXPECT_EQ(target(sb, "delete", R"({"repo_id":9,"target_id":"t1"})"), error_line(4401));
	faults(sb, "TargetManager::init 1 5\n");
	EXPECT_EQ(target(sb, "delete", R"({"repo_id":1,"target_id":"t1"})"), error_line(4401));
	EXPECT_EQ(log_of(sb), "");
}

TEST(TargetFind, EncryptionForRsyncOnlyAndNamesWhenNotEmpty)
{
	Sandbox sb;
	lay(sb);
	// For rsync the port decides: 873 gives encrypt=1, while 0 or no port gives encrypt=0. For a
	// local destination the field is missing altogether, even though enc_port is 873 in the
	// request.
	const struct {
		std::string params;
		const char *set_task; // the journal line of the manager's task
	} cases[] = {
		{R"({"transfer_type":"rsync","target_type":"share","remote_host":"h","enc_port":873})",
		 "TargetManager::setTask\t0\t\tencrypt=1\n"},
		{R"({"transfer_type":"rsync","target_type":"share","remote_host":"h","enc_port":0})",
		 "TargetManager::setTask\t0\t\tencrypt=0\n"},
		{R"({"transfer_type":"rsync","target_type":"share","remote_host":"h"})",
		 "TargetManager::setTask\t0\t\tencrypt=0\n"},
		{R"({"transfer_type":"local","target_type":"share","share":"s1","enc_port":873})",
		 "TargetManager::setTask\t0\t\n"},
	};
	for (const auto &c : cases) {
		// The journal has to be emptied for each case. The second and third expect the same line,
		// so without this the third would pass on the entry left by the second.
		faults(sb, "");
		const std::string out = target(sb, "find", c.params);
		EXPECT_TRUE(journalled(sb, c.set_task)) << c.params << "\n" << journal(sb);
		EXPECT_TRUE(parse_json(out)["success"].asBool()) << out;
	}
	const std::string rsync = R"({"transfer_type":"rsync","target_type":"share","remote_host":"h"})";
	// The request names host "h" and no repository, and gets the targets laid in repository 2,
	// which has that remote_host. The answer is compared as text, so the members must stay in
	// alphabetical order.
	EXPECT_EQ(target(sb, "find", rsync),
		  "{\"data\":{\"target_list\":[{\"support_multi_version\":false,\"target_id\":\"r1\",\"task_name\":\"far\"},"
		  "{\"support_multi_version\":true,\"target_id\":\"r2\"}]},\"success\":true}\n");
	// A port that is not a number answers 4401 here, while get_candidate_dir answers 4400 for the
	// same parameters. The two codes are not interchangeable.
	EXPECT_EQ(target(sb, "find", R"({"transfer_type":"rsync","target_type":"share","port":"x"})"), error_line(4401));
	faults(sb, "TargetManager::setTask 1 5\n");
	EXPECT_EQ(target(sb, "find", rsync), error_line(4401));
	faults(sb, "TargetManager::browseTarget 1 26\n");
	EXPECT_EQ(target(sb, "find", rsync), error_line(WebApiErrGet(26, 4401)));
	EXPECT_EQ(target(sb, "find", rsync, {"--demo"}), error_line(116));
}

TEST(TargetCandidateDir, StatusAndFolder)
{
	Sandbox sb;
	lay(sb);
	// A destination whose status is -1, so that get_candidate_dir has a repository that loads but
	// answers 4455.
	sb.file("/var/lib/backup/repository/3.json", R"({"id":3,"name":"gone","transfer_type":"rsync",
		"target_type":"share","options":{"remote_host":"g","status":-1},"targets":{}})",
		0600);
	// A manager that cannot be made is not an error here: the request succeeds with an empty
	// folder and deststatus 0. A manager that is made but not ready answers 4400, and a ready one
	// without a folder to propose answers 4401.
	const struct {
		std::string params;
		const char *faults;
		std::string answer;
	} cases[] = {
		{R"({"repo_id":1})", "",
		 "{\"data\":{\"candidate_dir\":\"/volume1/s1/new\",\"deststatus\":1},\"success\":true}\n"},
		{R"({"repo_id":1})", "TargetManager::factory 1 1\n",
		 "{\"data\":{\"candidate_dir\":\"\",\"deststatus\":0},\"success\":true}\n"},
		{R"({"repo_id":1})", "TargetManager::init 1 5\n", error_line(4400)},
		{R"({"repo_id":3})", "", error_line(4455)},
		{R"({"repo_id":2})", "", error_line(4401)}, // no folder to propose
		{R"({"transfer_type":"rsync","target_type":"share","port":"x"})", "", error_line(4400)},
		{R"({"transfer_type":"local","target_type":"share","share":"s1"})", "", error_line(4401)},
	};
	for (const auto &c : cases) {
		// Each case starts from an empty journal, so "1" in its fault line means the first call of
		// that case and not of the whole test.
		faults(sb, c.faults);
		EXPECT_EQ(target(sb, "get_candidate_dir", c.params), c.answer) << c.params << " " << c.faults;
	}
}

TEST(TargetSpaceProperty, SixtyFourBitSizesAndEveryMember)
{
	Sandbox sb;
	lay(sb);
	faults(sb, "");
	// Repository id 0 is refused as a bad parameter, and the journal shows that no load was tried.
	// Id 9 below is well formed but does not exist, so it gets as far as the lookup and answers
	// 4401.
	EXPECT_EQ(target(sb, "get_space", R"({"repo_id":0,"target_id":"t1"})"), error_line(4400));
	EXPECT_FALSE(journalled(sb, "Repository::load")) << journal(sb);
	// 5000000000 does not fit in 32 bits: cut down it would come out as 705032704. The property
	// answer below checks the same size in used_size.
	EXPECT_EQ(target(sb, "get_space", R"({"repo_id":1,"target_id":"t1"})"),
		  "{\"data\":{\"space\":5000000000},\"success\":true}\n");
	EXPECT_EQ(target(sb, "get_space", R"({"repo_id":1,"target_id":"t2"})"), error_line(4401)); // no size known
	EXPECT_EQ(target(sb, "get_space", R"({"repo_id":9,"target_id":"t1"})"), error_line(4401));
	faults(sb, "TargetManager::getTargetUsedSize 1 26\n");
	EXPECT_EQ(target(sb, "get_space", R"({"repo_id":1,"target_id":"t1"})"), error_line(WebApiErrGet(26, 4401)));

	faults(sb, "");
	EXPECT_EQ(target(sb, "get_property", R"({"repo_id":1,"target_id":"t1"})"),
		  "{\"data\":{\"bkp_app\":\"photo\",\"bkp_folder\":\"/s/a\",\"enable_thum\":true,\"host_name\":\"nas2\","
		  "\"owner_id\":1028,\"owner_name\":\"maker\",\"source_ip\":\"10.0.0.2\",\"support_change_owner\":true,"
		  "\"support_edit_white_list\":false,\"task_name\":\"job\",\"used_size\":5000000000},\"success\":true}\n");
	// 3000000000 fits an unsigned 32-bit number but not a signed one, where it would turn into
	// -1294967296. isUInt would then be false, so the type is checked before the value.
	const Json::Value t3 = parse_json(target(sb, "get_property", R"({"repo_id":1,"target_id":"t3"})"))["data"];
	EXPECT_TRUE(t3["owner_id"].isUInt());
	EXPECT_EQ(t3["owner_id"].asUInt(), 3000000000u);
	EXPECT_EQ(target(sb, "get_property", R"({"repo_id":1,"target_id":"t9"})"), error_line(WebApiErrGet(26, 4401)));
	EXPECT_EQ(target(sb, "get_property", R"({"repo_id":9,"target_id":"t1"})"), error_line(4401));
}

TEST(TargetOwner, ChangedOnlyWithTheCallersRight)
{
	Sandbox sb;
	lay(sb);
	const std::string get = R"({"repo_id":1,"target_id":"t1"})";
	const std::string maker = "{\"data\":{\"user_name\":\"maker\",\"user_uid\":1028},\"success\":true}\n";
	EXPECT_EQ(call(sb, kOwner, "get", get), maker);
	faults(sb, "");
	// t2 has no owner_uid, so the library itself reports error 26. The journal entry proves that
	// the library was asked, in contrast to the missing repository 9, which ends with a plain
	// 4401.
	EXPECT_EQ(call(sb, kOwner, "get", R"({"repo_id":1,"target_id":"t2"})"), error_line(WebApiErrGet(26, 4401)));
	EXPECT_TRUE(journalled(sb, "TargetManager::getOwner\t1\tt2\n"));
	EXPECT_EQ(call(sb, kOwner, "get", R"({"repo_id":9,"target_id":"t1"})"), error_line(4401));

	const std::string set = R"({"repo_id":1,"target_id":"t1","owner_id":1027})";
	EXPECT_EQ(call(sb, kOwner, "set", set, {"--demo"}), error_line(116));
	// a caller without the right takes nothing over
	EXPECT_EQ(call(sb, kOwner, "set", set, {"--uid", "1027"}), error_line(WebApiErrGet(1001, 4401)));
	// The refusal alone does not prove that nothing was written, so the owner is read again.
	EXPECT_EQ(call(sb, kOwner, "get", get), maker);
	// taking the caller's identity fails: refused before the library is asked
	fail_next_be_user(sb);
	// The identity change is made to fail for uid 1026, who has the right, so the error can come
	// from that step alone. The journal was emptied just before, which makes the missing setOwner
	// entry count for this request.
	EXPECT_EQ(call(sb, kOwner, "set", set, {"--uid", "1026"}), error_line(4401));
	EXPECT_FALSE(journalled(sb, "TargetManager::setOwner"));
	EXPECT_EQ(call(sb, kOwner, "set", set, {"--uid", "1026"}), kDone);
	EXPECT_TRUE(journalled(sb, "TargetManager::setOwner\t1\tt1\t1027\n"));
	EXPECT_EQ(call(sb, kOwner, "get", get), "{\"data\":{\"user_name\":\"plain\",\"user_uid\":1027},\"success\":true}\n");
}

TEST(TargetPrivilegedUsers, ChangedOnlyWithTheCallersRight)
{
	Sandbox sb;
	lay(sb);
	// Asks for the holders of t1 afresh each time, so the tests compare what is stored and not
	// what add or delete answered.
	const auto total = [&] {
		return parse_json(call(sb, kHolders, "list", R"({"repo_id":1,"privileged_user":true,"type":"all","target_id":"t1"})"))
			["data"]["total"];
	};
	// Each holder is a pair of id and kind. The journal entry writes them the other way round,
	// "group:1029,user:1027", in the order of the request. Note that add takes the pairs as
	// user_id but delete as user_list.
	const std::string add = R"({"repo_id":1,"target_id":"t1","user_id":[[1029,"group"],[1027,"user"]]})";
	EXPECT_EQ(call(sb, kHolders, "add", add, {"--demo"}), error_line(116));
	EXPECT_EQ(call(sb, kHolders, "add", add, {"--uid", "1027"}), error_line(WebApiErrGet(1001, 4401)));
	EXPECT_EQ(total(), 0);
	fail_next_be_user(sb);
	EXPECT_EQ(call(sb, kHolders, "add", add, {"--uid", "1026"}), error_line(4401));
	EXPECT_FALSE(journalled(sb, "addPrivilegedUser"));
	EXPECT_EQ(call(sb, kHolders, "add", add, {"--uid", "1026"}), kDone);
	EXPECT_TRUE(journalled(sb, "TargetManager::addPrivilegedUser\t1\tt1\tgroup:1029,user:1027\n"));
	EXPECT_EQ(total(), 2);
	EXPECT_TRUE(journalled(sb, "TargetManager::listPrivilegedUser\t1\tt1\t1\t5\n"));
	// the repository's own holders are another list
	EXPECT_EQ(parse_json(call(sb, "VEXO.Backup.Repository.PrivilegedUser", "list",
				  R"({"repo_id":1,"privileged_user":true,"type":"all"})"))["data"]["total"],
		  0);

	const std::string del = R"({"repo_id":1,"target_id":"t1","user_list":[[1027,"user"]]})";
	EXPECT_EQ(call(sb, kHolders, "delete", del, {"--demo"}), error_line(116));
	EXPECT_EQ(call(sb, kHolders, "delete", del, {"--uid", "1027"}), error_line(WebApiErrGet(1001, 4401)));
	// Uid 1028 is no administrator but owns t1 and created its repository, and that is enough for
	// the right to change the holders. Only the user is named, so the group stays and the total
	// falls from 2 to 1.
	EXPECT_EQ(call(sb, kHolders, "delete", del, {"--uid", "1028"}), kDone);
	EXPECT_EQ(total(), 1);

	EXPECT_EQ(call(sb, kHolders, "list", R"({"repo_id":1,"privileged_user":true,"type":"nobody","target_id":"t1"})"),
		  error_line(4400));
	// The caller gets just the bad-parameter code; the offending type is written to the syslog, so
	// the line must name it.
	bool logged = false;
	for (const std::string &l : sb.syslog())
		logged = logged || (l.find("target.cpp:") != std::string::npos && l.find("unknown type nobody") != std::string::npos);
	EXPECT_TRUE(logged);
}

TEST(TargetIds, NoPathComponentIsRefusedBeforeTheLibrary)
{
	Sandbox sb;
	lay(sb);
	const struct {
		const char *api;
		const char *method;
		std::string params; // "@" stands for the target id
	} rows[] = {
		{kTarget, "delete", R"({"repo_id":1,"target_id":"@"})"},
		{kTarget, "get_property", R"({"repo_id":1,"target_id":"@"})"},
		{kTarget, "get_space", R"({"repo_id":1,"target_id":"@"})"},
		{kOwner, "get", R"({"repo_id":1,"target_id":"@"})"},
		{kOwner, "set", R"({"repo_id":1,"target_id":"@","owner_id":1027})"},
		{kHolders, "list", R"({"repo_id":1,"privileged_user":true,"type":"all","target_id":"@"})"},
		{kHolders, "add", R"({"repo_id":1,"user_id":[[1027,"user"]],"target_id":"@"})"},
		{kHolders, "delete", R"({"repo_id":1,"user_list":[[1027,"user"]],"target_id":"@"})"},
	};
	// Eight requests with six ids each. The last id is a JSON escape that the parser turns into a
	// zero byte: code that stopped reading there would take it for the valid "t1", so the check
	// has to cover the full length of the string.
	for (const auto &row : rows)
		for (const char *id : {"../t1", "t1/x", "..", ".", "", "t1\\u0000x"}) {
			std::string params = row.params;
			// Replaces the first "@" in the text, before the JSON is parsed. A row without one
			// would make replace throw, and a second one would stay as it is.
			params.replace(params.find('@'), 1, id);
			faults(sb, "");
			EXPECT_EQ(call(sb, row.api, row.method, params), error_line(4400)) << row.method << " " << params;
			// An empty journal means that not even the repository was loaded, so the id must be
			// checked first in each of these handlers.
			EXPECT_EQ(journal(sb), "") << row.method << " " << params;
		}
}

void lay_rows(Sandbox &sb)
{
	lay(sb);
	// The delete row of target_rows needs a target that it may really remove. Giving it d1 in
	// repository 4 leaves t1 in repository 1 for the rows that name it.
	sb.file("/var/lib/backup/repository/4.json", R"({"id":4,"name":"four","transfer_type":"local",
		"target_type":"share","options":{"share":"s4"},"targets":{"d1":{}}})",
		0600);
}

std::vector<HandlerRow> target_rows()
{
	const std::set<std::string> id = {"target_id"};
	// The position matters: rows[2] below must be the delete row, so new rows go after it. The
	// rows of create, set, find and get_candidate_dir name no path_parts; set does take a
	// target_id, but just gives it back.
	std::vector<HandlerRow> rows = {
		{kTarget, 1, "create", parse_json(R"({"repo_id":1,"name":"n","source":"s"})"), {"repo_id", "name", "source"}},
		{kTarget, 1, "set", parse_json(R"({"repo_id":1,"target_id":"t1"})"), {"repo_id", "target_id"}},
		{kTarget, 1, "delete", parse_json(R"({"repo_id":4,"target_id":"d1"})"), {"repo_id", "target_id"}, id},
		{kTarget, 1, "find", parse_json(R"({"transfer_type":"rsync","target_type":"share","remote_host":"h"})"),
		 {"transfer_type", "target_type"}},
		{kTarget, 1, "get_candidate_dir", parse_json(R"({"repo_id":1})")},
		{kTarget, 1, "get_property", parse_json(R"({"repo_id":1,"target_id":"t1"})"), {"repo_id", "target_id"}, id},
		{kTarget, 1, "get_space", parse_json(R"({"repo_id":1,"target_id":"t1"})"), {"repo_id", "target_id"}, id},
		{kOwner, 1, "get", parse_json(R"({"repo_id":1,"target_id":"t1"})"), {"repo_id", "target_id"}, id},
		{kOwner, 1, "set", parse_json(R"({"repo_id":1,"target_id":"t1","owner_id":1027})"),
		 {"repo_id", "target_id", "owner_id"}, id},
		{kHolders, 1, "list", parse_json(R"({"repo_id":1,"privileged_user":true,"type":"all","target_id":"t1"})"),
		 {"repo_id", "privileged_user", "type", "target_id"}, id},
		{kHolders, 1, "add", parse_json(R"({"repo_id":1,"user_id":[[1027,"user"]],"target_id":"t1"})"),
		 {"repo_id", "user_id", "target_id"}, id},
		{kHolders, 1, "delete", parse_json(R"({"repo_id":1,"user_list":[[1027,"user"]],"target_id":"t1"})"),
		 {"repo_id", "user_list", "target_id"}, id},
	};
	// a deletion that fails is recorded in the backup log
	rows[2].logs = {"/var/lib/backup/log"};
	// For the rows with path_parts a name that is no path component must answer 4400, the same
	// code as in the TargetIds test above.
	for (HandlerRow &row : rows)
		if (!row.path_parts.empty())
			row.codes[Bad::PathName] = 4400;
	return rows;
}

// Takes lay_rows and not lay, since the delete row would otherwise find no repository 4.
HANDLER_ROWS_TEST(TargetRows, target_rows, lay_rows);

} // namespace

} // namespace vexo::test::backupapi
