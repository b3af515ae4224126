// Creating, editing and reading one data backup task in an appliance root, through webapi-run:
// names, sources, backup parameters, targets, schedules, the destination's state words, and
// the bad-parameter fixture on the three rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "handler_fixture.hpp"
#include "request_call.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

// Sends create, set and get requests and checks both the answer line and the files left behind.
// Each test calls lay for repositories and shares, may add tasks by writing their JSON directly,
// then reads back the task record, the repository file, a journal or the schedule file. State
// lives in those files, so the steps of a test build on one another and their order matters.
// Planted faults make one chosen library call fail, to show what remains after an error.
const char kApi[] = "VEXO.Backup.Task.Data";

std::string error(int code)
{
	return error_line(code);
}

std::string json_text(const Json::Value &v)
{
	Json::StreamWriterBuilder builder;
	builder["indentation"] = "";
	return Json::writeString(builder, v);
}

// The exact success line of create and set, newline included, so a test that expects done(7) also
// pins the id that was assigned.
std::string done(int id)
{
	return "{\"data\":{\"task_id\":" + std::to_string(id) + "},\"success\":true}\n";
}

// additional is spliced in as raw JSON, so it has to be a complete array text. A failed request is
// reported with EXPECT, because ASSERT cannot be used in a function that returns a value; the
// caller then goes on with whatever data holds, null if it is absent.
Json::Value get(Sandbox &sb, int id, const std::string &additional = "[]")
{
	const std::string out =
		call(sb, kApi, "get", "{\"task_id\":" + std::to_string(id) + ",\"additional\":" + additional + "}");
	const Json::Value answer = parse_json(out);
	EXPECT_TRUE(answer["success"].asBool()) << out;
	return answer["data"];
}

Json::Value record(Sandbox &sb, int id)
{
	return parse_json(sb.read("/var/lib/backup/task/" + std::to_string(id) + ".json"));
}

// Plants a task without going through create, so the repository's target gets no link. more is
// pasted after the options object and must begin with a comma, as in ,"folders":["/docs"]; name is
// not escaped.
void task(Sandbox &sb, int id, const std::string &name, int repo, const std::string &more = "")
{
	sb.file("/var/lib/backup/task/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"repo_id\":" + std::to_string(repo) +
			",\"target_id\":\"t1\",\"link_key\":\"k5\",\"options\":{}" + more + "}",
		0600);
}

void share(Sandbox &sb, const std::string &name)
{
	// laid again by the bad-parameter fixture, when it is there already
	sb.run({TASK_PROBE, "share", name, "/volume1/" + name, "0"});
}

// Repository 1 local on a shared folder, 2 rsync (whose target "" stands for the one a new task
// without "task_dir" gets), 3 image; shares "docs" and "photo".
void lay(Sandbox &sb)
{
	sb.env("TZ", "UTC");
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.dir("/usr/vexo", 0755).dir("/usr/vexo/etc", 0755).file("/etc/crontab", "", 0644);
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"Local","transfer_type":"local","target_type":"share","options":{},
"targets":{"t1":{"status":1},"t2":{"status":4}}})",
		0600);
	sb.file("/var/lib/backup/repository/2.json",
		R"({"id":2,"name":"Remote","transfer_type":"rsync","target_type":"single",
"options":{"remote_host":"nas2"},"targets":{"t1":{"status":5},"":{"status":1}}})",
		0600);
	sb.file("/var/lib/backup/repository/3.json",
		R"({"id":3,"name":"Image","transfer_type":"image_local","target_type":"image","options":{},"targets":{}})",
		0600);
	share(sb, "docs");
	share(sb, "photo");
}

bool journalled(Sandbox &sb, const std::string &text)
{
	return sb.read("/var/lib/backup/journal").find(text) != std::string::npos;
}

// The n-th call of the function fails with the number.
void fail(Sandbox &sb, const std::string &call, int number, int n = 1)
{
	// The count includes calls made earlier in the same sandbox, not just those after this file is
	// written. For the second linkTarget call n is 2 even when the first is already done, and the
	// line reads TargetManager::linkTarget 2 1001.
	sb.file("/var/lib/backup/faults", call + " " + std::to_string(n) + " " + std::to_string(number) + "\n", 0644);
}

TEST(TaskDataCreate, NamesAndTheirRefusals)
{
	Sandbox sb;
	lay(sb);
	task(sb, 4, "taken", 1);
	task(sb, 6, "orphan", -1);
	// The cases share one sandbox and run in order. Only the orphan case succeeds: task 6 holds
	// that name but has repo_id -1, so the name counts as free, and the new id is 7, one above the
	// highest in use.
	const struct {
		const char *params;
		std::string answer;
	} cases[] = {
		{R"({"name":"taken","repo_id":1})", error(4401)},
		{R"({"name":"","repo_id":1})", error(4401)},
		{R"({"name":"orphan","repo_id":1,"backup_params":{"task_dir":"t1"}})", done(7)},
		{R"({"name":"x","repo_id":0})", error(4400)},
		{R"({"name":"x","repo_id":9})", error(4433)},
		{R"({"name":"x","repo_id":1,"source":{"file_list":["/nope/a"]}})", error(4401)},
		{R"({"name":"x","repo_id":1,"source":{"file_list":["/docs/../etc"]}})", error(4401)},
		{R"({"name":"x","repo_id":1,"backup_params":{"task_dir":"../t"}})", error(4400)},
		{R"({"name":"x","repo_id":1,"backup_params":{"task_dir":"a/b"}})", error(4400)},
	};
	for (const auto &c : cases)
		EXPECT_EQ(call(sb, kApi, "create", c.params), c.answer) << c.params;
	EXPECT_EQ(call(sb, kApi, "create", R"({"name":"x","repo_id":1})", {"--demo"}), error(116));
	// no volume for the application data of an image backup
	EXPECT_EQ(call(sb, kApi, "create", R"({"name":"x","repo_id":3})"), error(4498));
	// Id 8 would be the next one handed out, so its absence shows that the refused requests after
	// task 7 left no file under it.
	EXPECT_FALSE(sb.exists("/var/lib/backup/task/8.json"));
}

TEST(TaskDataCreate, StoresWhatTheRequestGivesAndGetReadsItBack)
{
	Sandbox sb;
	lay(sb);
	// The quote, the SQL and the command substitution must come back as plain text; /tmp/p would
	// exist if a shell had expanded the name.
	const std::string name = "x'; DROP TABLE t;-- $(touch /tmp/p)";
	Json::Value req(Json::objectValue);
	req["name"] = name;
	req["repo_id"] = 1;
	req["source"] = parse_json(R"({"file_list":["/docs","/photo/2014"],"app_list":["blog"]})");
	req["backup_params"] = parse_json(R"({"task_dir":"t2","backup_meta":true,"bw_limit":"100",
"part_size":8,"delete_on_target":false,"max_data_version":3})");
	ASSERT_EQ(call(sb, kApi, "create", json_text(req)), done(1));
	const Json::Value r = record(sb, 1);
	EXPECT_EQ(r["name"], name);
	EXPECT_EQ(r["target_id"], "t2");
	EXPECT_EQ(r["folders"], parse_json(R"(["/docs","/photo/2014"])"));
	EXPECT_FALSE(r["options"].isMember("data_version")); // not rsync
	EXPECT_TRUE(journalled(sb, "writeLogTaskCreate"));
	EXPECT_FALSE(sb.exists("/tmp/p"));
	const Json::Value data = get(sb, 1, R"(["backup_params"])");
	EXPECT_EQ(data["name"], name);
	EXPECT_EQ(data["deststatus"], "online rsync"); // target t2's status 4
	// task_dir went into the record's target_id and is not among the parameters read back. The
	// other five keep their types, bw_limit still being a string, and jsoncpp writes them sorted
	// by key.
	EXPECT_EQ(json_text(data["backup_params"]),
		  R"({"backup_meta":true,"bw_limit":"100","delete_on_target":false,"max_data_version":3,"part_size":8})");
	// the repository's target knows its task
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/repository/1.json"))["targets"]["t2"]["task_id"], 1);
}

TEST(TaskDataCreate, DataVersionOnlyWithBackupParamsOnRsync)
{
	Sandbox sb;
	lay(sb);
	// An empty backup_params object is enough to get data_version; the second request differs,
	// apart from its name, only in leaving that member out.
	ASSERT_EQ(call(sb, kApi, "create", R"({"name":"a","repo_id":2,"backup_params":{}})"), done(1));
	ASSERT_EQ(call(sb, kApi, "create", R"({"name":"b","repo_id":2})"), done(2));
	EXPECT_EQ(record(sb, 1)["options"]["data_version"], "kyr_3_1");
	EXPECT_FALSE(record(sb, 2)["options"].isMember("data_version"));
}

TEST(TaskDataCreate, TargetErrorsAreMapped)
{
	Sandbox sb;
	lay(sb);
	fail(sb, "TaskCreate", 1001);
	const std::string out = call(sb, kApi, "create", R"({"name":"a","repo_id":1})");
	EXPECT_NE(out, done(1));
	EXPECT_NE(out.find("\"success\":false"), std::string::npos);
	EXPECT_FALSE(sb.exists("/var/lib/backup/task/1.json"));
}

const char kDaily[] = R"({"type":1,"week":"1111111","date":"2026/1/1","hour":3,"minute":30,
"repeat_hour":0,"last_work_hour":0,"schedule_enable":true})";

TEST(TaskDataCreate, ScheduleSavedWithTheBackupCommand)
{
	Sandbox sb;
	lay(sb);
	// The command kept for the schedule ends in the new task's id, so it can only be written once
	// that id is known. The text searched for below ends in a newline to show that nothing follows
	// the id.
	ASSERT_EQ(call(sb, kApi, "create", std::string(R"({"name":"a","repo_id":2,"schedule":)") + kDaily + "}"), done(1));
	const Json::Value data = get(sb, 1, R"(["schedule"])");
	EXPECT_EQ(data["schedule"]["hour"], 3);
	EXPECT_EQ(data["schedule"]["schedule_enable"], true);
	// the task file keeps the command in base64: "/usr/vexo/bin/vexobackup --backup 1"
	EXPECT_NE(sb.read("/usr/vexo/etc/scheduled_tasks").find("cmd=L3Vzci92ZXhvL2Jpbi92ZXhvYmFja3VwIC0tYmFja3VwIDE=\n"),
		  std::string::npos)
		<< sb.read("/usr/vexo/etc/scheduled_tasks");
	EXPECT_EQ(call(sb, kApi, "create", R"({"name":"b","repo_id":2,"schedule":{"type":9}})"), error(4401));
}

TEST(TaskDataCreate, AFailureAfterTheScheduleLeavesNoTask)
{
	Sandbox sb;
	lay(sb);
	sb.dir("/var/lib/vexoos", 0755);
	// the task cannot be stored after its schedule was registered
	fail(sb, "TaskCreate", 2);
	// The schedule already exists when TaskCreate fails. It has to be removed again, or its
	// command would go on naming a task that was never stored.
	const std::string out = call(sb, kApi, "create", std::string(R"({"name":"a","repo_id":1,"schedule":)") + kDaily + "}");
	EXPECT_NE(out.find("\"success\":false"), std::string::npos) << out;
	EXPECT_FALSE(sb.exists("/var/lib/backup/task/1.json"));
	EXPECT_TRUE(sb.read("/var/lib/vexoos/journal").find("VEXOSchedTaskRemove") != std::string::npos);
}

TEST(TaskDataSet, NamesSourcesAndTheModifiedMark)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, "five", 1, R"(,"folders":["/docs","/photo"])");
	task(sb, 6, "six", 1);
	sb.file("/var/lib/backup/last_result/5.json", R"({"result":"success","start_time":"1","end_time":"2"})", 0600);
	// Reads the file anew on each use. A missing modified member is null, which is not equal to
	// true, so an unmarked result gives false.
	const auto modified = [&] {
		return parse_json(sb.read("/var/lib/backup/last_result/5.json"))["modified"] == true;
	};
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"name":"five"})"), done(5));
	EXPECT_FALSE(journalled(sb, "writeLogTaskEdit"));
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"name":"six"})"), error(4401));
	// The same two folders in another order are not a change, so the last result stays unmarked.
	// The next request, which drops /docs and renames the task, sets the mark.
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"source":{"file_list":["/photo","/docs"]}})"), done(5));
	EXPECT_FALSE(modified());
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"name":"renamed","source":{"file_list":["/photo"]}})"), done(5));
	EXPECT_TRUE(journalled(sb, "writeLogTaskEdit"));
	EXPECT_TRUE(modified());
	EXPECT_EQ(record(sb, 5)["name"], "renamed");
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":9})"), error(4401));
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":0})"), error(4400));
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5})", {"--demo"}), error(116));
}

TEST(TaskDataSet, DeleteOnTargetAndTheTarget)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, "five", 1);
	sb.file("/var/lib/backup/last_result/5.json", R"({"result":"success","start_time":"1","end_time":"2"})", 0600);
	// The planted task has empty options, so true is a change: it stores an empty kyr4_dest_id and
	// marks the last result.
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"backup_params":{"delete_on_target":true}})"), done(5));
	EXPECT_EQ(record(sb, 5)["options"]["kyr4_dest_id"], "");
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/last_result/5.json"))["modified"], true);
	// Written again without the mark, so the next request can be seen to leave it off: it repeats
	// the stored delete_on_target and names the target the task already has, and linkTarget is not
	// called.
	sb.file("/var/lib/backup/last_result/5.json", R"({"result":"success","start_time":"1","end_time":"2"})", 0600);
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"backup_params":{"delete_on_target":true,"task_dir":"t1"}})"),
		  done(5));
	EXPECT_FALSE(parse_json(sb.read("/var/lib/backup/last_result/5.json")).isMember("modified"));
	EXPECT_FALSE(journalled(sb, "TargetManager::linkTarget"));
	// Moving to t2 is the first linkTarget call in this sandbox, which is why the fault planted
	// below counts to 2. The task's link key k5 must appear on the new target as well.
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"backup_params":{"task_dir":"t2"}})"), done(5));
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/repository/1.json"))["targets"]["t2"]["link_key"], "k5");
	EXPECT_EQ(record(sb, 5)["target_id"], "t2");
	// a relink that fails answers its mapped code and keeps the task as it was
	fail(sb, "TargetManager::linkTarget", 1001, 2);
	const std::string out = call(sb, kApi, "set", R"({"task_id":5,"backup_params":{"task_dir":"t1"}})");
	EXPECT_NE(out.find("\"success\":false"), std::string::npos);
	EXPECT_EQ(record(sb, 5)["target_id"], "t2");
	EXPECT_EQ(call(sb, kApi, "set", R"({"task_id":5,"backup_params":{"task_dir":".."}})"), error(4400));
}

TEST(TaskDataGet, StateWordsAndEmptyOptions)
{
	Sandbox sb;
	lay(sb);
	const struct {
		int status;
		const char *word;
	} words[] = {{1, "online"}, {2, "online"}, {3, "offline"}, {4, "online rsync"},
		     {5, "online ssh"}, {6, "target broken"}, {9, "offline"}};
	for (const auto &w : words) {
		sb.file("/var/lib/backup/repository/1.json",
			R"({"id":1,"name":"Local","transfer_type":"local","target_type":"share","options":{},
"targets":{"t1":{"status":)" + std::to_string(w.status) + "}}}",
			0600);
		task(sb, 5, "five", 1);
		EXPECT_EQ(get(sb, 5)["deststatus"], w.word) << w.status;
	}
	// a repository kind without a target manager
	sb.file("/var/lib/backup/repository/4.json",
		R"({"id":4,"name":"Odd","transfer_type":"none","target_type":"single","options":{},"targets":{}})", 0600);
	task(sb, 6, "six", 4);
	// get still succeeds for such a repository: the state falls back to offline, and backup_params
	// is an empty object, not null.
	const Json::Value data = get(sb, 6, R"(["backup_params"])");
	EXPECT_EQ(data["deststatus"], "offline");
	EXPECT_EQ(data["backup_params"], Json::Value(Json::objectValue));
	EXPECT_EQ(call(sb, kApi, "get", R"({"task_id":9})"), error(4401));
	EXPECT_EQ(call(sb, kApi, "get", R"({"task_id":-1})"), error(4400));
}

// Task 5 must exist for the set and get rows, which name it. The fixture may lay this again in the
// same root, so each step has to bear being repeated.
void lay_rows(Sandbox &sb)
{
	lay(sb);
	task(sb, 5, "five", 1);
}

std::vector<HandlerRow> task_data_rows()
{
	// The parameters are valid for the layout: the names new and other are not taken, and t2 is
	// not the target of task 5. The lists after them leave out backup_params, without which create
	// and set are accepted too.
	std::vector<HandlerRow> rows = {
		{kApi, 1, "create", parse_json(R"({"name":"new","repo_id":1,"backup_params":{"task_dir":"t2"}})"),
		 {"name", "repo_id"}},
		{kApi, 1, "set", parse_json(R"({"task_id":5,"name":"other","backup_params":{"task_dir":"t2"}})"),
		 {"task_id"}},
		{kApi, 1, "get", parse_json(R"({"task_id":5,"additional":["backup_params"]})"), {"task_id"}},
	};
	return rows;
}

HANDLER_ROWS_TEST(TaskDataRows, task_data_rows, lay_rows);

} // namespace

} // namespace vexo::test::backupapi
