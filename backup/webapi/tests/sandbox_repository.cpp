// The repository handlers in an appliance root, through webapi-run: the list's order, delete
// with busy tasks, a duplicate create, set's edit log, get's status, find's codes, the rights
// check, the privileged users under the caller's identity, and the bad-parameter fixture on
// the ten rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// A refusal as the host prints it. Tests compare it with the whole answer text, so the key order,
// the missing spaces and the closing newline all count: error(4400) is
// {"error":{"code":4400},"success":false} and a newline.
std::string error(int code)
{
	return "{\"error\":{\"code\":" + std::to_string(code) + "},\"success\":false}\n";
}

std::string repo(Sandbox &sb, const std::string &method, const std::string &params,
		 const std::vector<std::string> &options = {})
{
	return call(sb, "VEXO.Backup.Repository", method, params, options);
}

std::string users(Sandbox &sb, const std::string &method, const std::string &params,
		  const std::vector<std::string> &options = {})
{
	return call(sb, "VEXO.Backup.Repository.PrivilegedUser", method, params, options);
}

// Writes the record straight into the library's store, so a test starts from a state no create
// request made. The texts are pasted in unescaped: the name must hold no quotes, and options must
// itself be JSON. Laying the same id again replaces the record, which the list test uses to give
// repository 3 a volume.
void repository(Sandbox &sb, int id, const std::string &name, const std::string &transfer,
		const std::string &options = "{}", const std::string &target = "share")
{
	sb.file("/var/lib/backup/repository/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"transfer_type\":\"" + transfer +
			"\",\"target_type\":\"" + target + "\",\"options\":" + options + ",\"targets\":{}}",
		0600);
}

// The target is fixed to "t1" and the name follows from the id: task(sb, 7, 3) lays "task7" on
// repository 3.
void task(Sandbox &sb, int id, int repo_id)
{
	sb.file("/var/lib/backup/task/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"task" + std::to_string(id) +
			"\",\"repo_id\":" + std::to_string(repo_id) + ",\"target_id\":\"t1\",\"options\":{}}",
		0600);
}

// Accounts: 1026 admin (in "administrators"), 1027 plain, 1028 the creator of repository 1.
void lay(Sandbox &sb)
{
	lay_backup_accounts(sb);
	repository(sb, 1, "beta", "local", R"({"share":"s1","creator_uid":1028})");
}

// Keeps the order of the answer, since order is what the list test is about. A refusal has no
// "data", and iterating the missing list yields nothing, so it shows up as an empty vector and not
// as a crash.
std::vector<int> listed(const std::string &out)
{
	std::vector<int> ids;
	const Json::Value answer = parse_json(out);
	for (const Json::Value &r : answer["data"]["repo_list"])
		ids.push_back(r["repo_id"].asInt());
	return ids;
}

// A plain substring search over the whole journal, which keeps growing through a test. An entry
// from an earlier request therefore matches too, and a text ending in an id also matches longer
// ids that begin with it.
bool journalled(Sandbox &sb, const std::string &line)
{
	const std::string j = sb.read("/var/lib/backup/journal");
	return j.find(line) != std::string::npos;
}

TEST(RepositoryList, OrdersByKeyAndDirection)
{
	Sandbox sb;
	lay(sb);
	repository(sb, 2, "alpha", "rsync", R"({"remote_host":"h"})");
	repository(sb, 3, "al", "local", R"({"share":"s3"})");
	repository(sb, 4, "al", "cloud", R"({"bucket":"b"})");
	repository(sb, 5, "gone", "local", "{}", ""); // no target type: left out
	// The type row shows the rule at work: greatest first gives rsync (2), local (1, 3), cloud
	// (4), and reversing that gives 4, 3, 1, 2. The size row expects what four equal keys would
	// give: 1, 2, 3, 4 kept in place, then reversed.
	const struct {
		std::string params;
		std::vector<int> ids;
	} cases[] = {
		{"{}", {1, 2, 3, 4}},
		{R"({"sort_direction":"asc"})", {4, 3, 2, 1}},
		// stable, greatest first, then reversed: equal names ("al") come out in reverse id
		// order by default; "al" is a prefix of "alpha" and the smaller
		{R"({"sort_by":"name"})", {4, 3, 2, 1}},
		{R"({"sort_by":"name","sort_direction":"asc"})", {1, 2, 3, 4}},
		{R"({"sort_by":"type"})", {4, 3, 1, 2}},
		{R"({"sort_by":"size"})", {4, 3, 2, 1}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(listed(repo(sb, "list", c.params)), c.ids) << c.params;
	// The answered offset is not an echo of the request: 7 asked for plus the four repositories
	// counted makes 11. The total stays 4 although the offset lies beyond it.
	const Json::Value data = parse_json(repo(sb, "list", R"({"offset":7})"))["data"];
	EXPECT_EQ(data["total"], 4);
	EXPECT_EQ(data["offset"], 11);

	// a volume that cannot be read leaves "local_volume" out, logged; no manager for a kind
	// leaves the repository out of the list but not out of the count
	repository(sb, 3, "al", "local", R"({"share":"s3","volume_path":"/volume9"})");
	// A fault line holds a call, which occurrence of it fails, and the error number. Occurrences
	// are counted over the journal, so removing it makes the next factory call number 1 again
	// after all the list requests above.
	sb.run({"/bin/rm", "/var/lib/backup/journal"});
	sb.file("/var/lib/backup/faults", "TargetManager::factory 1 1\n");
	// The first factory call fails, so one repository ahead of 3 drops out: three entries remain,
	// repository 3 sits at index 1, and the total still says 4.
	const Json::Value vol = parse_json(repo(sb, "list", R"({"additional":["local_volume"]})"))["data"];
	EXPECT_EQ(vol["total"], 4);
	ASSERT_EQ(vol["repo_list"].size(), 3u);
	EXPECT_EQ(vol["repo_list"][1]["repo_id"], 3);
	EXPECT_FALSE(vol["repo_list"][1].isMember("local_volume"));
	const auto lines = sb.syslog();
	// Both texts must be in the same log line. The source line and the error number after "0x" are
	// left open, so edits to the handler's file do not break the test.
	EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
		return l.find("repository.cpp:") != std::string::npos && l.find("volume get failed [0x") != std::string::npos;
	}));
}

TEST(RepositoryDelete, StopsAtABusyTaskAndKeepsWhatWasDeleted)
{
	Sandbox sb;
	lay(sb);
	repository(sb, 3, "three", "local", R"({"share":"s3"})");
	repository(sb, 5, "five", "local", R"({"share":"s5"})");
	task(sb, 7, 3);
	task(sb, 8, 5);
	// Stands for what task 7 left behind: deleting its repository must take the task's cache
	// folder along with the task.
	sb.dir("/var/lib/backup/cache/7", 0700);
	// a restore of task 8 by the library itself; pid 1 always lives
	sb.file("/var/lib/backup/restore_progress.json",
		R"({"pid":1,"task_id":8,"built_in":true,"lun":false,"from_other":false,"result":1})");
	// only an array names repositories: an object's values, a lone id or a text delete nothing
	for (const char *bad : {R"({"a":3})", "3", R"("3")", "null"}) {
		EXPECT_EQ(repo(sb, "delete", std::string(R"({"repo_id_list":)") + bad + "}"), error(4400)) << bad;
		EXPECT_TRUE(sb.exists("/var/lib/backup/repository/3.json")) << bad;
	}
	// The ids are worked through in order. Repository 3 goes, with task 7 and its cache; -1 is
	// passed over without an error; 5 stops the request because task 8 is being restored. The
	// answer is an error, yet the deletion of 3 is not undone.
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[3,-1,5]})"), error(4421));
	EXPECT_FALSE(sb.exists("/var/lib/backup/repository/3.json"));
	EXPECT_FALSE(sb.exists("/var/lib/backup/task/7.json"));
	EXPECT_FALSE(sb.exists("/var/lib/backup/cache/7"));
	EXPECT_TRUE(sb.exists("/var/lib/backup/repository/5.json"));
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/8.json"));
	// A deletion that went through is logged even though the request as a whole ended in an error.
	EXPECT_NE(sb.read("/var/lib/backup/log").find("repository_delete\t3\tthree"), std::string::npos);

	// a backup running, then a failing removal mapped
	sb.run({"/bin/rm", "/var/lib/backup/restore_progress.json"});
	sb.file("/var/lib/backup/job/8.json", "{\"status\":2}", 0600);
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[5]})"), error(4420));
	// Another job status also blocks the deletion, but under a code of its own, so the two cases
	// must not be merged.
	sb.file("/var/lib/backup/job/8.json", "{\"status\":1}", 0600);
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[5]})"), error(4425));
	sb.run({"/bin/rm", "/var/lib/backup/job/8.json"});
	// Repository 3 took the first removal, so the second is this request's. That holds only if the
	// refused requests for 5 never got as far as removing. The request after it makes the third
	// removal and succeeds with the fault line still in place.
	sb.file("/var/lib/backup/faults", "RepoRemove 2 26\n");
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[5]})"), error(WebApiErrGet(26, 4401)));
	EXPECT_TRUE(sb.exists("/var/lib/backup/repository/5.json"));
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[5]})"), kDone);
	EXPECT_FALSE(sb.exists("/var/lib/backup/repository/5.json"));
	// Deleting an id that is already gone is an error, not a silent success.
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[5]})"), error(4401));
	EXPECT_EQ(repo(sb, "delete", R"({"repo_id_list":[1]})", {"--demo"}), error(116));
}

TEST(RepositoryCreateSet, DuplicatesRefusedAndRenamesLogged)
{
	Sandbox sb;
	lay(sb);
	const std::string create = R"({"transfer_type":"local","target_type":"share","share":"s1","name":"again"})";
	// Repository 1 already uses share "s1" with the same transfer and target type. The new name
	// "again" makes no difference: the destination decides what a duplicate is, not the name.
	EXPECT_EQ(repo(sb, "create", create), error(4495));
	EXPECT_FALSE(sb.exists("/var/lib/backup/repository/2.json"));
	const std::string other = R"({"transfer_type":"local","target_type":"share","share":"s2","name":"new"})";
	// The refused create used up no id, so this one gets 2. The caller's uid is stored with the
	// repository, which is why "get" names "plain" as the creator below.
	EXPECT_EQ(parse_json(repo(sb, "create", other, {"--uid", "1027"}))["data"]["repo_id"], 2);
	// Asking for "skip_status" leaves the status key out altogether; it is not answered empty.
	const Json::Value got = parse_json(repo(sb, "get", R"({"repo_id":2,"additional":["skip_status"]})"))["data"];
	EXPECT_EQ(got["name"], "new");
	EXPECT_FALSE(got.isMember("deststatus"));
	EXPECT_EQ(parse_json(repo(sb, "get", R"({"repo_id":2})"))["data"]["creator"], "plain");

	// Setting the name it already has still saves the repository but writes no edit entry. Only
	// the change from "beta" to "gamma" below does, with the old name before the new one.
	EXPECT_EQ(parse_json(repo(sb, "set", R"({"repo_id":1,"name":"beta"})"))["data"]["repo_id"], 1);
	EXPECT_TRUE(journalled(sb, "Repository::save\t1"));
	EXPECT_EQ(sb.read("/var/lib/backup/log").find("repository_edit"), std::string::npos);
	EXPECT_EQ(parse_json(repo(sb, "set", R"({"repo_id":1,"name":"gamma"})"))["data"]["repo_id"], 1);
	EXPECT_NE(sb.read("/var/lib/backup/log").find("repository_edit\t1\tbeta\tgamma"), std::string::npos);
	// settings the library refuses, an unreachable destination: nothing saved
	repository(sb, 3, "far", "rsync", R"({"remote_host":"h"})");
	EXPECT_EQ(repo(sb, "set", R"({"repo_id":3,"port":"x"})"), error(4453));
	repository(sb, 4, "gone", "rsync", R"({"remote_host":"h","status":-1,"error":26})");
	// The recorded error 26 comes back mapped, and the journal shows no save for 4: the
	// destination is checked before anything is written.
	EXPECT_EQ(repo(sb, "set", R"({"repo_id":4,"name":"back"})"), error(WebApiErrGet(26, 4401)));
	EXPECT_FALSE(journalled(sb, "Repository::save\t4"));
	// An id of 0 is a bad parameter, while 9 is a valid id that names no repository; the codes
	// differ.
	EXPECT_EQ(repo(sb, "set", R"({"repo_id":0})"), error(4400));
	EXPECT_EQ(repo(sb, "set", R"({"repo_id":9})"), error(4401));
}

TEST(RepositoryGet, StatusTargetsSpaceAndCreator)
{
	Sandbox sb;
	lay(sb);
	// unreachable: offline, no targets, the library's number mapped
	repository(sb, 2, "far", "rsync", R"({"remote_host":"h","status":-1,"error":9001})");
	Json::Value got = parse_json(repo(sb, "get", R"({"repo_id":2,"additional":["target_list","repo_space"]})"))["data"];
	EXPECT_EQ(got["deststatus"], "offline");
	// The request itself succeeds; the connection error travels inside the data, mapped with 4455
	// where the refusals below use 4401.
	EXPECT_EQ(got["desterror"], WebApiErrGet(9001, 4455));
	// The two extras differ when the destination is offline: the target list is present as an
	// empty array, while the space is missing entirely.
	EXPECT_EQ(got["target_list"], Json::Value(Json::arrayValue));
	EXPECT_FALSE(got.isMember("space"));

	// Written out by hand because repository() always lays empty targets. The three cover a target
	// tied to a task here, one that belongs to another host, and one that records nothing.
	sb.file("/var/lib/backup/repository/3.json",
		R"({"id":3,"name":"near","transfer_type":"rsync","target_type":"share","options":{"remote_host":"n",
"status":4,"used_size":-5,"creator_uid":1026,"creator_host":"box"},
"targets":{"t1":{"link_key":"k","support_remove":true,"task_name":"old","host":"h1"},
"t2":{"task_name":"theirs","host":"other","owner":"admin"},"t3":{}}})",
		0600);
	// Task 7 shares both the target id and the link key "k" with t1. The answer therefore shows
	// the task's present name "mine" and the local host, not "old" and "h1" as the target recorded
	// them.
	sb.file("/var/lib/backup/task/7.json",
		R"({"id":7,"name":"mine","repo_id":3,"target_id":"t1","link_key":"k","options":{}})", 0600);
	got = parse_json(repo(sb, "get", R"({"repo_id":3,"additional":["target_list","repo_space"]})"))["data"];
	EXPECT_EQ(got["deststatus"], "online rsync");
	// The used size is passed on as recorded, even when negative.
	EXPECT_EQ(got["space"], -5);
	EXPECT_EQ(got["creator"], "admin");
	EXPECT_EQ(got["host"], "box");
	EXPECT_FALSE(got.isMember("remoteshell"));
	ASSERT_EQ(got["target_list"].size(), 3u) << got.toStyledString();
	const Json::Value &t = got["target_list"];
	EXPECT_EQ(t[0]["task_name"], "mine");
	EXPECT_EQ(t[0]["host_name"], "LOCAL HOST");
	EXPECT_EQ(t[0]["support_remove"], true);
	EXPECT_EQ(t[1]["task_name"], "theirs");
	EXPECT_EQ(t[1]["host_name"], "other");
	EXPECT_EQ(t[1]["owner_name"], "admin");
	// Missing values must be answered as empty texts: a JSON null does not equal "", so leaving
	// the keys out would fail here.
	EXPECT_EQ(t[2]["task_name"], "");
	EXPECT_EQ(t[2]["host_name"], "");

	// a failing target list is mapped; a repository that is not there, or an id below 1
	sb.file("/var/lib/backup/faults", "TargetManager::listTarget 2 9002\n");
	// The fault names the second listing because the request for repository 3 above made the
	// first; the unreachable repository 2 was never listed.
	EXPECT_EQ(repo(sb, "get", R"({"repo_id":3,"additional":["target_list"]})"), error(WebApiErrGet(9002, 4401)));
	// a target manager that cannot be readied answers the code of the connection check, not its own
	repository(sb, 4, "busy", "rsync", R"({"remote_host":"b","status":1,"error":41})");
	// The newline put in front lets an entry on the journal's first line match too, since the
	// search text begins with a newline to catch only whole call names.
	const std::string journal = "\n" + sb.read("/var/lib/backup/journal");
	int inits = 0;
	for (std::size_t at = journal.find("\nTargetManager::init\t"); at != std::string::npos;
	     at = journal.find("\nTargetManager::init\t", at + 1))
		inits++;
	// The fault has to hit the very next init, and how many ran before depends on the requests
	// above, so the number is counted: after three entries it would be 4.
	sb.file("/var/lib/backup/faults", "TargetManager::init " + std::to_string(inits + 1) + " 26\n");
	EXPECT_EQ(repo(sb, "get", R"({"repo_id":4,"additional":["target_list"]})"), error(WebApiErrGet(41, 4401)));
	// Guards the check above: if 41 and 26 mapped to the same code, it could not tell whose number
	// was answered.
	EXPECT_NE(WebApiErrGet(41, 4401), WebApiErrGet(26, 4401));
	EXPECT_EQ(repo(sb, "get", R"({"repo_id":9})"), error(4401));
}

TEST(RepositoryFind, CodesOfTheDestinations)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(repo(sb, "find", R"({"connect_list":[]})"), error(4400));
	const std::string two = R"({"connect_list":[{"transfer_type":"rsync","target_type":"share","remote_host":"a"},
{"transfer_type":"rsync","target_type":"share","remote_host":"b"}]})";
	// Each destination fails with a different number, so the answer shows which failure was kept.
	sb.file("/var/lib/backup/faults", "TargetManager::listRepository 1 9001\nTargetManager::listRepository 2 9002\n");
	const int first = WebApiErrGet(9001, 4401);
	const std::string out = repo(sb, "find", two);
	// The expectation follows the error mapping. If the first code is a network error not worth
	// retrying, the search ends there with that code. Otherwise the second destination is asked
	// too: equal codes are answered as they are, different ones become 4458.
	if (isNoRetryNetworkError(first))
		EXPECT_EQ(out, error(first));
	else
		EXPECT_EQ(out, error(first == WebApiErrGet(9002, 4401) ? first : 4458));
	// Comparing the two truth values with != means exactly one holds: destination "b" was asked,
	// or the first error ended the search.
	EXPECT_TRUE(journalled(sb, "TargetManager::listRepository\tremote_host=b") != isNoRetryNetworkError(first));

	// a local share destination found: its targets
	sb.file("/var/lib/backup/faults", "");
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"beta","transfer_type":"local","target_type":"share","options":{"share":"s1",
"remote_share":"s1"},"targets":{"t1":{}}})",
		0600);
	const Json::Value found = parse_json(repo(
		sb, "find", R"({"connect_list":[{"transfer_type":"local","target_type":"share","share":"s1"}]})"))["data"];
	EXPECT_EQ(found["result_list"][0]["share_list"][0], "s1");
	EXPECT_EQ(found["result_list"][0]["target_list"][0], "t1");
}

TEST(RepositoryRights, ActionsAndPrivilegedUsers)
{
	Sandbox sb;
	lay(sb);
	// Returns the JSON value and not a bool, so a refused request gives null, which equals neither
	// true nor false. An error can therefore never pass for a denied right.
	const auto allow = [&](const std::string &params) {
		return parse_json(repo(sb, "check_permission", params))["data"]["allow"];
	};
	EXPECT_EQ(repo(sb, "check_permission", R"({"repo_id":1,"repo_action":"copy"})"), error(4400));
	// Three callers, three grounds: 1026 is allowed as an administrator, 1028 as the creator, and
	// 1027 has neither until the privilege is added below.
	EXPECT_EQ(allow(R"({"repo_id":1,"repo_action":"edit_permission","user_id":1026})"), true);
	EXPECT_EQ(allow(R"({"repo_id":1,"repo_action":"backup","user_id":1027})"), false);
	EXPECT_EQ(allow(R"({"repo_id":1,"repo_action":"delete","user_id":1028})"), true);

	// a caller without the right changes nothing
	const std::string add = R"({"repo_id":1,"user_id":[[1029,"group"],[1027,"user"]]})";
	EXPECT_EQ(users(sb, "add", add, {"--uid", "1027"}), error(WebApiErrGet(1001, 4401)));
	EXPECT_EQ(users(sb, "add", add, {"--demo"}), error(116));
	EXPECT_EQ(allow(R"({"repo_id":1,"repo_action":"backup","user_id":1027})"), false);
	// taking the caller's identity fails (its second time): refused before the library is asked
	sb.file("/var/lib/vexoos/faults", "ProcessPrivilege::BeUser 2 1\n");
	// Earlier requests may have left entries of their own, so the search below starts where the
	// journal ended before this request.
	const std::string before = sb.read("/var/lib/backup/journal");
	EXPECT_EQ(users(sb, "add", add, {"--uid", "1026"}), error(4401));
	EXPECT_EQ(sb.read("/var/lib/backup/journal").find("addPrivilegedUser", before.size()), std::string::npos);
	// the admin may: a group, then a user
	EXPECT_EQ(users(sb, "add", add, {"--uid", "1026"}), kDone);
	EXPECT_TRUE(journalled(sb, "TargetManager::addPrivilegedUser\t0\t\tgroup:1029,user:1027"));
	EXPECT_EQ(allow(R"({"repo_id":1,"repo_action":"backup","user_id":1027})"), true);
	// With a list of users the answer is a list as well, one entry per user, and the uid comes
	// back as text although it was sent as a number.
	const Json::Value many = parse_json(repo(
		sb, "check_permission", R"({"repo_id":1,"repo_action":"list","user_id":[{"uid":1027,"name":"plain"}]})"));
	EXPECT_EQ(many["data"][0]["uid"], "1027");
	EXPECT_EQ(many["data"][0]["allow"], true);

	const Json::Value holders =
		parse_json(users(sb, "list", R"({"repo_id":1,"privileged_user":true,"type":"all"})"))["data"];
	EXPECT_EQ(holders["total"].asInt(), 2) << holders.toStyledString();
	EXPECT_EQ(users(sb, "list", R"({"repo_id":1,"privileged_user":true,"type":"nobody"})"), error(4400));
	// the others: every local user, the holders marked as not to be given the privilege again
	const Json::Value others =
		parse_json(users(sb, "list", R"({"repo_id":1,"privileged_user":false,"type":"local_user"})"))["data"];
	// Keyed by name, so the order of the answer does not matter, while a missing or additional
	// user still fails the comparison.
	std::map<std::string, bool> enable;
	for (const Json::Value &u : others["user"])
		enable[u["name"].asString()] = u["enable"].asBool();
	EXPECT_EQ(enable, (std::map<std::string, bool>{{"admin", true}, {"maker", true}, {"plain", false}, {"root", true}}))
		<< others.toStyledString();
	// The creator may take privileges away as well. Only the user's own entry is removed; the one
	// for group 1029 stays.
	EXPECT_EQ(users(sb, "delete", R"({"repo_id":1,"user_list":[[1027,"user"]]})", {"--uid", "1028"}), kDone);
	EXPECT_EQ(allow(R"({"repo_id":1,"repo_action":"backup","user_id":1027})"), true); // still through staff
}

void lay_rows(Sandbox &sb)
{
	// Repository 2 exists for the delete row, so repository 1 stays in place for the rows that
	// name it.
	lay(sb);
	repository(sb, 2, "two", "local", R"({"share":"s2"})");
}

std::vector<HandlerRow> repository_rows()
{
	const char *R = "VEXO.Backup.Repository";
	const char *P = "VEXO.Backup.Repository.PrivilegedUser";
	// Each row is a request whose parameters are well formed; the names in the last braces are the
	// ones it cannot do without. Share "s9" belongs to no repository laid here, so the create row
	// does not run into the duplicate check.
	std::vector<HandlerRow> rows = {
		{R, 1, "list", parse_json(R"({"sort_by":"name","additional":["local_volume"]})")},
		{R, 1, "delete", parse_json(R"({"repo_id_list":[2]})"), {"repo_id_list"}},
		{R, 1, "create", parse_json(R"({"transfer_type":"local","target_type":"share","share":"s9"})"),
		 {"transfer_type", "target_type"}},
		{R, 1, "get", parse_json(R"({"repo_id":1,"additional":["target_list","repo_space"]})")},
		{R, 1, "set", parse_json(R"({"repo_id":1,"name":"x"})"), {"repo_id"}},
		{R, 1, "find", parse_json(R"({"connect_list":[{"transfer_type":"local","target_type":"share","share":"s1"}]})"),
		 {"connect_list"}},
		{R, 1, "check_permission", parse_json(R"({"repo_id":1,"repo_action":"list"})"), {"repo_id", "repo_action"}},
		{P, 1, "list", parse_json(R"({"repo_id":1,"privileged_user":true,"type":"all"})"),
		 {"repo_id", "privileged_user", "type"}},
		{P, 1, "add", parse_json(R"({"repo_id":1,"user_id":[[1027,"user"]]})"), {"repo_id", "user_id"}},
		{P, 1, "delete", parse_json(R"({"repo_id":1,"user_list":[[1027,"user"]]})"), {"repo_id", "user_list"}},
	};
	return rows;
}

HANDLER_ROWS_TEST(RepositoryRows, repository_rows, lay_rows);

} // namespace

} // namespace vexo::test::backupapi
