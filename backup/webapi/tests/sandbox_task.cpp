// The task page's handlers in an appliance root, through webapi-run: the list (order, hidden
// and repaired tasks, each "additional" word, folders, schedules, progress, restores and the
// LUN backup tasks), delete, backup, cancel and relink, and the bad-parameter fixture on their
// rows. The appliance runs in UTC; times are laid relative to now.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "error.h"
#include "handler_fixture.hpp"
#include "request_call.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

const char kApi[] = "VEXO.Backup.Task";

// Unix time as decimal text, since the progress records laid here hold their times as JSON
// strings. A negative argument gives a time in the past.
std::string now_plus(long seconds)
{
	return std::to_string(static_cast<long>(std::time(nullptr)) + seconds);
}

// The whole failure answer, newline included, so a plain string comparison also shows that the
// answer holds nothing else.
std::string error(int code)
{
	return "{\"error\":{\"code\":" + std::to_string(code) + "},\"success\":false}\n";
}

// The data of a list answer (null after a failure, which the test then shows).
Json::Value list(Sandbox &sb, const std::string &params = "{}")
{
	const std::string out = call(sb, kApi, "list", params);
	const Json::Value answer = parse_json(out);
	// A failed expectation does not leave the function, so the caller still gets a value; the raw
	// answer is printed beside it.
	EXPECT_TRUE(answer["success"].asBool()) << out;
	return answer["data"];
}

// The task of that id in a list's "task_list".
Json::Value entry(const Json::Value &data, const Json::Value &id)
{
	// The id is a Json::Value because backup tasks have numbers and LUN tasks have section names.
	// The comparison minds the type, so 1 does not match "1".
	for (const Json::Value &t : data["task_list"])
		if (t["task_id"] == id)
			return t;
	// The test goes on after this with a null value. An absence check on it would pass, but the
	// failure is already recorded.
	ADD_FAILURE() << "no task " << id << " in " << data;
	return Json::Value();
}

// Task ids in the order of the answer. asInt throws on text, so this suits lists without LUN
// tasks, whose ids are strings.
std::vector<int> ids(const Json::Value &data)
{
	std::vector<int> out;
	for (const Json::Value &t : data["task_list"])
		out.push_back(t["task_id"].asInt());
	return out;
}

// Looks for a part of a line, so callers can leave out whatever the log puts before or after the
// message.
bool logged(const Sandbox &sb, const std::string &text)
{
	const auto lines = sb.syslog();
	return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// Writes a task record under the path its id gives. "more" is raw JSON put in after "options", so
// it must start with its own comma, as in ",\"schedule_id\":77". The default target is the one
// that lay() sets up. Nothing is escaped, so names must be plain text.
void task(Sandbox &sb, int id, const std::string &name, int repo, const std::string &more = "",
	  const std::string &target = "t1")
{
	sb.file("/var/lib/backup/task/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"repo_id\":" + std::to_string(repo) +
			",\"target_id\":\"" + target + "\",\"options\":{}" + more + "}",
		0600);
}

// Repository 1: a local one whose target "t1" user 1001 may back up to.
void lay(Sandbox &sb)
{
	// The last run is shown in local time, and daily_runs() computes in UTC; the two kinds of
	// expectation hold together only when the sandbox runs in UTC.
	sb.env("TZ", "UTC");
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"Local","transfer_type":"local","target_type":"single","options":{},
"targets":{"t1":{"status":0,"users":[1001]}}})",
		0600);
}

// The job record decides a task's status word. In the lists below 1 reads as "waiting", 2 as
// "backup", 3 as "canceling" and 7 as "none". Calling it again for the same id moves the job to
// another state.
void job(Sandbox &sb, int id, int status)
{
	sb.file("/var/lib/backup/job/" + std::to_string(id) + ".json", "{\"status\":" + std::to_string(status) + "}",
		0600);
}

// Runs the helper program in the sandbox and returns the first line it prints. Tests use it to
// register shares, to create schedules, whose printed id they then put into a task record, and to
// ask whether a task is busy.
std::string probe(Sandbox &sb, const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {TASK_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	const auto r = sb.run(argv);
	EXPECT_EQ(r.status, 0) << r.err;
	// Without a newline find() gives npos, and substr() then returns the whole output.
	return r.out.substr(0, r.out.find('\n'));
}

TEST(TaskList, NoTasksAnswerAnEmptyListAtTheRequestsOffset)
{
	Sandbox sb;
	lay(sb);
	// Comparing the raw text fixes the order of the members too. The answer's offset is the
	// request's offset plus the total, here 7 + 0.
	EXPECT_EQ(call(sb, kApi, "list", R"({"offset":7})"),
		  "{\"data\":{\"is_backing_up\":false,\"is_data_restoring\":false,\"is_restore_cancel\":false,"
		  "\"is_restoring\":false,\"offset\":7,\"task_list\":[],\"total\":0},\"success\":true}\n");
}

TEST(TaskList, OrdersHidesAndRepairs)
{
	Sandbox sb;
	lay(sb);
	task(sb, 1, "b", 1);
	task(sb, 2, "B", 1);
	task(sb, 3, "a", 1);
	// Tasks 4 and 5 must both stay out of the list: the first already has no repository, the
	// second names repository 9, which does not exist and is to be replaced by -1.
	task(sb, 4, "no destination", -1);
	task(sb, 5, "lost", 9);
	// Giving a direction turns the order round. By name the plain order is 2, 3, 1, and with "asc"
	// it is 1, 3, 2; for "size" even the word "up" reverses it.
	const struct {
		const char *params;
		std::vector<int> order;
	} cases[] = {
		{R"({})", {1, 2, 3}},
		{R"({"sort_by":"task_id","sort_direction":"asc"})", {3, 2, 1}},
		{R"({"sort_by":"name"})", {2, 3, 1}}, // byte order: "B" < "a" < "b"
		{R"({"sort_by":"name","sort_direction":"asc"})", {1, 3, 2}},
		{R"({"sort_by":"size"})", {3, 2, 1}}, // the library's order, reversed
		{R"({"sort_by":"size","sort_direction":"up"})", {1, 2, 3}},
	};
	// The cases share one sandbox, so the first list already repairs task 5 and the later ones
	// read the repaired record. The total must stay 5 both ways.
	for (const auto &c : cases) {
		const Json::Value data = list(sb, c.params);
		EXPECT_EQ(ids(data), c.order) << c.params;
		EXPECT_EQ(data["total"], 5) << c.params; // the hidden ones count
		EXPECT_EQ(data["offset"], 5) << c.params;
	}
	// 2 from the request plus a total of 5 makes 7; the limit of 1 has no part in it.
	EXPECT_EQ(list(sb, R"({"offset":2,"limit":1})")["offset"], 7);
	EXPECT_TRUE(logged(sb, "found an illegal task, mark its repo id to -1. [5]"));
	// The repair is written back to the task's file, so a listing is not a pure read.
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/task/5.json"))["repo_id"], -1);
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/task/4.json"))["repo_id"], -1);
}

TEST(TaskList, EachAdditionalWordAlone)
{
	Sandbox sb;
	lay(sb);
	const std::string schedule = probe(sb, {"schedule", "1", "1", "3", "30"});
	task(sb, 1, "daily", 1, ",\"apps\":[\"photo\",\"blog\"],\"schedule_id\":" + schedule);
	// "blog" is left out on purpose: an application without an entry here is listed under its own
	// id.
	sb.file("/var/lib/backup/apps.json", R"({"photo":{"name":"Photo Station"}})");
	// The members a task has whatever is asked for. Each case adds its own to this set.
	const std::set<std::string> base = {"task_id",	     "data_type",   "name",	   "repo_id",
					    "target_id",     "status",	    "type",	   "transfer_type",
					    "target_type",   "task_multi_version"};
	// "next_bkp_time" and "more_next_bkp_time" add nothing alone, as they depend on "schedule"
	// being asked for too. "schedule" by itself already brings the further runs, and
	// "last_bkp_time" brings the end time along.
	const struct {
		const char *word;
		std::set<std::string> more;
	} cases[] = {
		{"detail", {"source", "bkp_dest"}},
		{"schedule", {"schedule", "more_next_bkp_time"}},
		{"next_bkp_time", {}},
		{"more_next_bkp_time", {}},
		{"progress", {}}, // only for a running backup
		{"last_bkp_time", {"last_bkp_time", "last_bkp_end_time"}},
		{"last_bkp_result", {"last_bkp_result"}},
		{"restore_task", {}},
	};
	for (const auto &c : cases) {
		const Json::Value t = list(sb, std::string("{\"additional\":[\"") + c.word + "\"]}")["task_list"][0];
		std::set<std::string> want = base;
		want.insert(c.more.begin(), c.more.end());
		const auto names = t.getMemberNames();
		// Whole sets are compared, so a member too many fails the test just as a missing one does.
		EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want) << c.word;
	}
	const Json::Value t = list(sb, R"({"additional":["detail","last_bkp_time","last_bkp_result"]})")["task_list"][0];
	// The type joins the repository's target_type and transfer_type with a colon, and "bkp_dest"
	// is the repository's name.
	EXPECT_EQ(t["type"], "single:local");
	EXPECT_EQ(t["bkp_dest"], "Local");
	EXPECT_EQ(t["status"], "none");
	EXPECT_EQ(t["source"]["app_list"], parse_json(R"(["photo","blog"])"));
	EXPECT_EQ(t["source"]["app_name_list"], parse_json(R"(["Photo Station","blog"])"));
	// No last_result file was laid, which must read as an empty time and the word "none", not as
	// an error.
	EXPECT_EQ(t["last_bkp_time"], "");
	EXPECT_EQ(t["last_bkp_result"], "none");
}

TEST(TaskList, LastRunInLocalTime)
{
	Sandbox sb;
	lay(sb);
	task(sb, 1, "daily", 1);
	// 1408096800 is 2014-08-15 10:00 in UTC. An end time of "0" means there is none and must come
	// out as empty text, not as a date in 1970.
	sb.file("/var/lib/backup/last_result/1.json",
		R"({"result":"partial","start_time":"1408096800","end_time":"0"})");
	const Json::Value t = list(sb, R"({"additional":["last_bkp_time","last_bkp_result"]})")["task_list"][0];
	EXPECT_EQ(t["last_bkp_time"], "2014-08-15 10:00");
	EXPECT_EQ(t["last_bkp_end_time"], "");
	EXPECT_EQ(t["last_bkp_result"], "partial");
}

TEST(TaskList, FolderObjects)
{
	Sandbox sb;
	lay(sb);
	// "/volume1/docs/sub" and "/volume1/locked" are not made, so those folders must be reported as
	// missing. The files of "secret" lie under "/volume1/@secret@", not under the path its share
	// is registered with.
	sb.dir("/volume1/docs").dir("/volume1/@secret@/x").dir("/volume1/disc").dir("/volume1/net");
	// The last argument sets the kind of share. 0 is a plain one; 3 and 2 both count as encrypted.
	// With 3 the full path leads through "@secret@" and the data counts as encrypted; with 2 the
	// registered path is kept.
	probe(sb, {"share", "docs", "/volume1/docs", "0"});
	probe(sb, {"share", "secret", "/volume1/secret", "3"});
	probe(sb, {"share", "locked", "/volume1/locked", "2"});
	probe(sb, {"share", "disc", "/volume1/disc", "0"});
	probe(sb, {"share", "net", "/volume1/net", "0"});
	// Makes statfs report these types without a real mount: iso9660 must show as "image" and cifs
	// as "remote".
	sb.kemu("statfs /volume1/disc type=iso9660\nstatfs /volume1/net type=cifs\n");
	task(sb, 1, "folders", 1,
	     R"(,"folders":["/docs","/docs/sub","","/secret/x","/locked","/gone/x","/disc","/net"])");
	const Json::Value source = list(sb, R"({"additional":["detail"]})")["task_list"][0]["source"];
	// The empty entry still counts among the eight names here but gets no object in "folder_list",
	// which has seven.
	EXPECT_EQ(source["file_list"].size(), 8u);
	// No share "gone" is registered, so its object can carry no full path, file system or
	// encryption flags, just the path and "missing".
	EXPECT_EQ(source["folder_list"], parse_json(R"([
{"folderPath":"/docs","encryptedShare":false,"dataEncryped":false,"fullPath":"/volume1/docs","missing":false,"fileSystem":"internal"},
{"folderPath":"/docs/sub","encryptedShare":false,"dataEncryped":false,"fullPath":"/volume1/docs/sub","missing":true,"fileSystem":"internal"},
{"folderPath":"/secret/x","encryptedShare":true,"dataEncryped":true,"fullPath":"/volume1/@secret@/x","missing":false,"fileSystem":"internal"},
{"folderPath":"/locked","encryptedShare":true,"dataEncryped":false,"fullPath":"/volume1/locked","missing":true,"fileSystem":"internal"},
{"folderPath":"/gone/x","missing":true},
{"folderPath":"/disc","encryptedShare":false,"dataEncryped":false,"fullPath":"/volume1/disc","missing":false,"fileSystem":"image"},
{"folderPath":"/net","encryptedShare":false,"dataEncryped":false,"fullPath":"/volume1/net","missing":false,"fileSystem":"remote"}])"));
}

// A list reads each share's record once, however many folders of it its tasks name: a second
// task of the same folders (a missing share among them) opens the share database no more often.
TEST(TaskList, ReadsEachShareOnce)
{
	Sandbox sb;
	lay(sb);
	sb.dir("/volume1/docs");
	probe(sb, {"share", "docs", "/volume1/docs", "0"});
	const std::string folders = R"(,"folders":["/docs","/docs/sub","/gone/x","/gone/y"])";
	int traced = 0; // the trace grows: a list's opens are the lines it adds
	const auto share_opens = [&] {
		// Tracing is on just around the list, so that the opens of other helper runs are not meant
		// to count.
		sb.kemu("trace open\n");
		const Json::Value data = list(sb, R"({"additional":["detail"]})");
		sb.kemu("");
		// Starts below zero by the opens counted before, because the loop reads the whole trace
		// again. With 3 old lines and 6 in all, -3 + 6 leaves 3 for this list.
		int opens = -traced;
		for (const std::string &line : sb.kemu_trace())
			opens += line.find("vexoshare.db") != std::string::npos;
		traced += opens;
		// Each task must still have its four folder objects, so that a low count cannot come from
		// folders that were skipped.
		for (const Json::Value &t : data["task_list"])
			EXPECT_EQ(t["source"]["folder_list"].size(), 4u) << t;
		return opens;
	};
	task(sb, 1, "one", 1, folders);
	const int one = share_opens();
	// Without this the test would also pass when the trace catches nothing, as 0 equals 0.
	EXPECT_GT(one, 0);
	task(sb, 2, "two", 1, folders);
	EXPECT_EQ(share_opens(), one);
}

// The next runs of a task at 03:30 every day after now, in UTC.
Json::Value daily_runs(int count)
{
	// Starts as an array, so that a count of 0 would give [] and not null.
	Json::Value runs(Json::arrayValue);
	time_t t = std::time(nullptr);
	struct tm tm{};
	::gmtime_r(&t, &tm);
	tm.tm_hour = 3;
	tm.tm_min = 30;
	tm.tm_sec = 0;
	// timegm reads the fields as UTC, whatever the time zone of the test process. A run due at
	// this very second counts as passed: at 03:30:00 the first one listed is tomorrow's.
	time_t next = ::timegm(&tm);
	if (next <= t)
		next += 86400;
	// Adding 86400 seconds keeps the time at 03:30 because UTC has no summer time.
	for (int i = 0; i < count; ++i, next += 86400) {
		char text[32];
		::gmtime_r(&next, &tm);
		std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
		runs.append(text);
	}
	return runs;
}

TEST(TaskList, SchedulesAndTheirNextRuns)
{
	Sandbox sb;
	lay(sb);
	// The arguments are repeating or not, enabled or not, hour and minute; a schedule that runs
	// once adds year, month and day.
	const std::string on = probe(sb, {"schedule", "1", "1", "3", "30"});
	const std::string off = probe(sb, {"schedule", "1", "0", "3", "30"});
	const std::string once = probe(sb, {"schedule", "0", "1", "3", "30", "2015", "1", "2"});
	task(sb, 1, "on", 1, ",\"schedule_id\":" + on);
	task(sb, 2, "off", 1, ",\"schedule_id\":" + off);
	task(sb, 3, "once", 1, ",\"schedule_id\":" + once);
	task(sb, 4, "none", 1);
	// No schedule 77 exists. A task that points to a lost schedule must look like task 4, which
	// has none, apart from the line in the log.
	task(sb, 5, "gone", 1, ",\"schedule_id\":77");
	const Json::Value data = list(sb, R"({"additional":["schedule","next_bkp_time","more_next_bkp_time"]})");
	const Json::Value t1 = entry(data, 1), t2 = entry(data, 2), t3 = entry(data, 3);
	EXPECT_EQ(t1["schedule"]["schedule_enable"], true);
	EXPECT_EQ(t1["schedule"]["hour"], 3);
	EXPECT_EQ(t1["schedule"]["minute"], 30);
	// A repeating schedule lists its next five runs, and "next_bkp_time" is the first of them.
	EXPECT_EQ(t1["more_next_bkp_time"], daily_runs(5));
	EXPECT_EQ(t1["next_bkp_time"], daily_runs(1)[0]);
	EXPECT_EQ(t2["schedule"]["schedule_enable"], false);
	// A disabled schedule keeps its members but leaves them empty, unlike a task without a
	// schedule, where they are absent.
	EXPECT_EQ(t2["next_bkp_time"], "");
	EXPECT_EQ(t2["more_next_bkp_time"], Json::Value(Json::arrayValue));
	EXPECT_EQ(t3["schedule"]["schedule_enable"], true);
	EXPECT_EQ(t3["more_next_bkp_time"], Json::Value(Json::arrayValue)); // its one run has passed
	for (int id : {4, 5}) {
		const Json::Value t = entry(data, id);
		// The member has to be there and be null. Reading an absent member gives null as well, so
		// isMember is checked first.
		EXPECT_TRUE(t.isMember("schedule") && t["schedule"].isNull()) << id;
		EXPECT_FALSE(t.isMember("next_bkp_time")) << id;
		EXPECT_FALSE(t.isMember("more_next_bkp_time")) << id;
	}
	EXPECT_TRUE(logged(sb, "get schedule[77] failed"));
}

TEST(TaskList, ProgressOfARunningBackup)
{
	// The answer when there is no progress to show. Its average speed is the number 0, while a
	// record that was read, even an empty one, gives the text "0". The comparison tells the two
	// apart.
	const Json::Value initial = parse_json(
		R"({"progress":0,"avg_speed":0,"total_size":0,"processed_size":0,"transmitted_size":0,"step":"prebackup"})");
	const struct {
		// Made right before the request: the times count from now, so that a slow machine does not
		// age a record before it is read.
		std::function<std::string()> record;
		Json::Value progress;
	} cases[] = {
		// more processed than the total: the total grows by a hundredth
		{[] {
			 // 150 and a hundredth of it make 151.5, cut to 151, and 150 of 151 is 99 percent. The
			 // speed over 100 seconds is cut to 1. The grown total is a number, while sizes taken
			 // from the record stay text.
			 return R"({"start_time":")" + now_plus(-100) +
				R"(","modified_size":"100","processed_size":"150","transmitted_size":"120","stage":"backup"})";
		 },
		 parse_json(R"({"progress":99,"avg_speed":"1","total_size":151,"processed_size":"150","transmitted_size":"120","step":"backup"})")},
		// nothing processed yet: the transmitted size stands for it
		{[] { return R"({"start_time":")" + now_plus(-1000) + R"(","modified_size":"80","processed_size":"0","transmitted_size":"40"})"; },
		 parse_json(R"({"progress":50,"avg_speed":"0","total_size":"80","processed_size":"40","transmitted_size":"40","step":"prebackup"})")},
		// ended within the last five seconds: still shown
		{[] {
			 // 50 of 200 is 25 percent. The missing transmitted size becomes the number 0, and a
			 // thousand seconds bring the speed down to "0".
			 return R"({"start_time":")" + now_plus(-1000) + R"(","end_time":")" + now_plus(-1) +
				R"(","modified_size":"200","processed_size":"50","stage":"finish"})";
		 },
		 parse_json(R"({"progress":25,"avg_speed":"0","total_size":"200","processed_size":"50","transmitted_size":0,"step":"finish"})")},
		// ended six seconds ago: back to nothing
		{[] { return R"({"end_time":")" + now_plus(-6) + R"(","modified_size":"200","processed_size":"50"})"; }, initial},
		{[] { return std::string("{}"); }, parse_json(R"({"progress":0,"avg_speed":"0","total_size":0,"processed_size":0,"transmitted_size":0,"step":"prebackup"})")},
	};
	for (const auto &c : cases) {
		// A fresh sandbox for each case, so that no record or job is left over from the one
		// before.
		Sandbox sb;
		lay(sb);
		task(sb, 1, "running", 1);
		// Status 2 makes the backup a running one; without it the list would leave the progress
		// out.
		job(sb, 1, 2);
		const std::string record = c.record();
		sb.file("/var/lib/backup/progress/1.json", record);
		const Json::Value data = list(sb, R"({"additional":["progress"]})");
		EXPECT_EQ(data["is_backing_up"], true);
		EXPECT_EQ(data["task_list"][0]["status"], "backup");
		EXPECT_EQ(data["task_list"][0]["progress"], c.progress) << record;
	}
}

TEST(TaskList, StatusWordsAndRestores)
{
	Sandbox sb;
	lay(sb);
	for (int id = 1; id <= 4; ++id)
		task(sb, id, "t" + std::to_string(id), 1);
	job(sb, 1, 1);
	job(sb, 2, 3);
	job(sb, 3, 7);
	// a restore of task 4 by the library itself, being canceled; pid 1 always lives
	sb.file("/var/lib/backup/restore_progress.json",
		R"({"pid":1,"task_id":4,"built_in":true,"lun":false,"from_other":false,"result":4})");
	Json::Value data = list(sb);
	EXPECT_EQ(entry(data, 1)["status"], "waiting");
	EXPECT_EQ(entry(data, 2)["status"], "canceling");
	EXPECT_EQ(entry(data, 3)["status"], "none");
	// Task 4 has no job, so its word comes from the restore record alone.
	EXPECT_EQ(entry(data, 4)["status"], "restore");
	EXPECT_EQ(data["is_restoring"], true);
	EXPECT_EQ(data["is_data_restoring"], true);
	EXPECT_EQ(data["is_restore_cancel"], true);
	EXPECT_EQ(data["is_backing_up"], false);
	// Even during a restore this member appears only when "additional" asks for it.
	EXPECT_FALSE(data.isMember("restore_task"));

	// a restore whose process is gone is no restore
	sb.file("/var/lib/backup/restore_progress.json", R"({"pid":999999,"task_id":4,"built_in":true,"result":4})");
	data = list(sb);
	EXPECT_EQ(entry(data, 4)["status"], "none");
	EXPECT_EQ(data["is_restoring"], false);
	EXPECT_EQ(data["is_restore_cancel"], false);
	// the task manager's "backup" task of "@system" tells of a restore too
	sb.file("/var/lib/kyrtask/@system/backup.json", R"({"properties":{"pid":1}})");
	// The restore record still names a dead process, so this answer rests on the task manager's
	// file.
	EXPECT_EQ(list(sb)["is_restoring"], true);
}

TEST(TaskBusy, TheStatusWordOfOneTask)
{
	Sandbox sb;
	lay(sb);
	task(sb, 1, "queued", 1);
	task(sb, 2, "idle", 1);
	job(sb, 1, 1);
	// The probe prints a flag, 1 for busy, and the same status word that the list shows. A task
	// that is merely queued is busy already.
	EXPECT_EQ(probe(sb, {"busy", "1"}), "1 waiting");
	EXPECT_EQ(probe(sb, {"busy", "2"}), "0 none");
	job(sb, 2, 2);
	EXPECT_EQ(probe(sb, {"busy", "2"}), "1 backup");
}

// Each section of this file is one LUN task, and the section name serves as both its "task_id" and
// its "name".
const char kLunConf[] = "/usr/vexo/etc/lunbkp/lunbkptask.conf";

TEST(LunTasks, EntriesOfTheLunTaskFile)
{
	Sandbox sb;
	lay(sb);
	sb.file(kLunConf, R"([local]
lunname="lun1"
full_path="vol1/lunbackup"
dest_type="internal"
last_bkp_result="2"
last_bkp_time="2014/08/15 10:00"
schedule_id="-1"
[net]
lunname="lun2"
full_path="share1"
dest_type="network"
bkp_server="nas2"
bkp_ip=""
backup_user="admin"
server_passwd="s3cret"
last_bkp_result="1"
[shell]
lunname="x;touch /tmp/p"
full_path="vol1/a"
last_bkp_result="1"
[waiting]
lunname="lun4"
full_path="vol1/b"
last_bkp_result="3"
[legacy]
lunname="lun5"
full_path="vol1/c"
[unread]
)");
	// The LUN name goes into the path unchanged, so its slashes make nested folders here. Of the
	// content just the first word, "42%", becomes the progress.
	sb.file("/tmp/iscsi/lunbkp_progress.x;touch /tmp/p", "42% copying\nsecond line\n");
	// A pid file without a progress file must read as waiting, not as syncing.
	sb.file("/tmp/iscsi/pid.lun4", "123\n");
	// A task named in this list is waiting too, but its progress is empty text and not 0.
	sb.file("/var/lib/backup/legacy_jobs.json", R"(["legacy"])");
	const Json::Value data = list(sb, R"({"additional":["progress","schedule","last_bkp_time","last_bkp_result"]})");
	EXPECT_EQ(data["total"], 6); // the section without a record counts too
	// "vol1/lunbackup" is split at the slash into "dest" and "destDirectory". Schedule -1 means
	// none and gives null. The result "2" reads "success", which an idle task also shows as its
	// status. The one recorded time, with dashes for slashes, serves as start and end.
	EXPECT_EQ(entry(data, "local"), parse_json(R"({"data_type":"lun","task_id":"local","name":"local",
"incrbkp_enable":false,"metadatabkp":false,"vexoeabkp":false,"destDirectory":"lunbackup","bkp_dest":"vol1/lunbackup",
"type":"loclunbkp","bkp_dest_type":"locallun","dest":"vol1","deststatus":"unknow","bkpdata":"lun1","status":"success",
"progress":{"progress":0,"step":"none"},"schedule":null,"last_bkp_time":"2014-08-15 10:00",
"last_bkp_end_time":"2014-08-15 10:00","last_bkp_result":"success"})"));
	// A path without a slash leaves "destDirectory" empty and puts the slash at the end of
	// "bkp_dest". The password is set in the file, yet the answer must carry it empty.
	EXPECT_EQ(entry(data, "net"), parse_json(R"({"data_type":"lun","task_id":"net","name":"net",
"incrbkp_enable":false,"metadatabkp":false,"vexoeabkp":false,"destDirectory":"","bkp_dest":"share1/",
"type":"netlunbkp","bkp_dest_type":"netlun","dest":"nas2","user":"admin","ip":"","password":"","deststatus":"unknow",
"bkpdata":"lun2","status":"neterr","progress":{"progress":0,"step":"none"},"schedule":null,"last_bkp_time":"",
"last_bkp_end_time":"","last_bkp_result":"neterr"})"));
	const Json::Value shell = entry(data, "shell");
	EXPECT_EQ(shell["status"], "syncing");
	EXPECT_EQ(shell["progress"], parse_json(R"({"progress":"42%","step":"syncing"})"));
	// The same result "1" reads "neterr" for the network task and "localerr" here, where the
	// section gives no dest_type.
	EXPECT_EQ(shell["last_bkp_result"], "localerr");
	// Had the LUN name been passed through a shell, the part after its semicolon would have
	// created this file.
	EXPECT_FALSE(sb.exists("/tmp/p"));
	EXPECT_EQ(entry(data, "waiting")["status"], "waiting");
	EXPECT_EQ(entry(data, "waiting")["progress"], parse_json(R"({"progress":0,"step":"waiting"})"));
	EXPECT_EQ(entry(data, "waiting")["last_bkp_result"], "cancel");
	EXPECT_EQ(entry(data, "legacy")["progress"], parse_json(R"({"progress":"","step":"waiting"})"));
	EXPECT_EQ(entry(data, "legacy")["status"], "waiting");
	EXPECT_EQ(entry(data, "legacy")["last_bkp_result"], "");
	// Listing leaves the password in the task file as it was; it is blank in the answer alone.
	EXPECT_EQ(sb.read(kLunConf).find("s3cret") != std::string::npos, true);

	// without "additional" only the fixed members
	const Json::Value plain = entry(list(sb), "local");
	EXPECT_FALSE(plain.isMember("progress") || plain.isMember("schedule") || plain.isMember("last_bkp_time"));
}

TEST(LunTasks, SchedulesWithoutFurtherRuns)
{
	Sandbox sb;
	lay(sb);
	const std::string on = probe(sb, {"schedule", "1", "1", "3", "30"});
	sb.file(kLunConf, "[on]\nlunname=\"lun1\"\nschedule_id=\"" + on +
				  "\"\n[gone]\nlunname=\"lun2\"\nschedule_id=\"77\"\n[none]\nlunname=\"lun3\"\n");
	const Json::Value data = list(sb, R"({"additional":["schedule","next_bkp_time","more_next_bkp_time"]})");
	const Json::Value t = entry(data, "on");
	EXPECT_EQ(t["schedule"]["schedule_enable"], true);
	EXPECT_EQ(t["next_bkp_time"], daily_runs(1)[0]);
	// LUN tasks give the next run but no further ones, even when asked, unlike the backup tasks
	// above.
	EXPECT_FALSE(t.isMember("more_next_bkp_time"));
	for (const char *id : {"gone", "none"}) {
		EXPECT_TRUE(entry(data, id)["schedule"].isNull()) << id;
		EXPECT_FALSE(entry(data, id).isMember("next_bkp_time")) << id;
	}
	EXPECT_TRUE(logged(sb, "Failed to load schedule."));
}

TEST(LunTasks, ARunningLunRestore)
{
	Sandbox sb;
	lay(sb);
	sb.file(kLunConf, "[lunA]\nlunname=\"lun1\"\nfull_path=\"vol1/x\"\n");
	sb.file("/var/lib/backup/restore_progress.json",
		R"({"pid":1,"lun":true,"from_other":true,"task_name":"lunA","built_in":true})");
	// After the percentage come the processed and the total size in units of 512 bytes: 2048
	// becomes 1048576 and 4096 becomes 2097152.
	sb.file("/tmp/iscsi/lunbkp_rtor_progress", "50% 2048 4096\n");
	const Json::Value data = list(sb, R"({"additional":["restore_task","progress"]})");
	const Json::Value progress =
		parse_json(R"({"progress":"50%","step":"lun","processed_size":"1048576","total_size":"2097152"})");
	// The restore has an entry of its own with task id -1, and the row of "lunA", found by
	// "task_name", must show the same progress.
	Json::Value restore = parse_json(R"({"task_id":-1,"status":"restore","data_type":"lun"})");
	restore["progress"] = progress;
	EXPECT_EQ(data["restore_task"], restore);
	EXPECT_EQ(entry(data, "lunA")["status"], "restore");
	EXPECT_EQ(entry(data, "lunA")["progress"], progress);
	EXPECT_EQ(data["is_data_restoring"], false); // a LUN restore is no data restore
	// an empty progress file gives the initial values
	sb.file("/tmp/iscsi/lunbkp_rtor_progress", "");
	EXPECT_EQ(list(sb, R"({"additional":["restore_task"]})")["restore_task"]["progress"],
		  parse_json(R"({"progress":0,"step":"lun"})"));
}

TEST(TaskDelete, StopsAtTheFirstTaskThatDoesNotLoad)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, "five", 1);
	task(sb, 6, "six", 1);
	sb.file("/var/lib/backup/last_result/5.json", R"({"result":"success"})");
	sb.file("/var/lib/backup/progress/5.json", "{}");
	sb.file("/var/lib/backup/cache/5/index", "x");
	// The ids are handled in order and nothing is rolled back: 5 is deleted, 99 does not load and
	// ends the call, and 6 is never reached.
	EXPECT_EQ(call(sb, kApi, "delete", R"({"task_id_list":[5,99,6]})"), error(4401));
	EXPECT_FALSE(sb.exists("/var/lib/backup/task/5.json"));
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/6.json"));
	for (const char *gone : {"/var/lib/backup/last_result/5.json", "/var/lib/backup/progress/5.json",
				 "/var/lib/backup/cache/5"})
		EXPECT_FALSE(sb.exists(gone)) << gone;
	// Comparing the whole log shows that the failed id left no line. The fields are separated by
	// tabs.
	EXPECT_EQ(sb.read("/var/lib/backup/log"), "task_delete\t5\tfive\n");
	EXPECT_EQ(call(sb, kApi, "delete", R"({"task_id_list":[]})"), kDone);
	EXPECT_EQ(call(sb, kApi, "delete", R"({"task_id_list":6})"), kDone); // no list deletes nothing
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/6.json"));
	EXPECT_EQ(call(sb, kApi, "delete", R"({"task_id_list":[6]})", {"--demo"}), error(116));
	// The parameters are checked before the demo mode: a missing list gives 4400 even there, and a
	// good one gives 116.
	EXPECT_EQ(call(sb, kApi, "delete", R"({})", {"--demo"}), error(4400));
}

TEST(TaskDelete, TheS3WorkingFolderOfTheTargetOnly)
{
	Sandbox sb;
	lay(sb);
	sb.file("/var/lib/backup/repository/2.json",
		R"({"id":2,"name":"S3","transfer_type":"aws_s3","target_type":"cloud","options":{"working_dir":"/volume1/s3/"},"targets":{}})",
		0600);
	sb.file("/volume1/s3/tA/cache", "x").file("/volume1/s3/keep", "k");
	task(sb, 6, "a", 2, "", "tA");
	// Joined to the working folder, an empty target id names that folder itself and ".." its
	// parent. Neither may be removed.
	task(sb, 7, "empty", 2, "", "");
	task(sb, 8, "dots", 2, "", "..");
	// A working folder that cannot be removed is logged but does not fail the call, and the tasks
	// still go.
	EXPECT_EQ(call(sb, kApi, "delete", R"({"task_id_list":[6,7,8]})"), kDone);
	EXPECT_FALSE(sb.exists("/volume1/s3/tA"));
	EXPECT_EQ(sb.read("/volume1/s3/keep"), "k");
	EXPECT_TRUE(logged(sb, "VBKPRemoveFile() failed, /volume1/s3//."));
	EXPECT_TRUE(logged(sb, "VBKPRemoveFile() failed, /volume1/s3/../."));
	for (int id : {6, 7, 8})
		EXPECT_FALSE(sb.exists("/var/lib/backup/task/" + std::to_string(id) + ".json")) << id;
}

TEST(TaskBackup, RefusalsRecordAFailedLastResult)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, "five", 1);
	task(sb, 9, "nine", 44);
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":9})"), error(4433));
	// A backup that never started still counts as a failed last run, so the list will show it.
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/last_result/9.json"))["result"], "failed");
	EXPECT_EQ(sb.read("/var/lib/backup/log"), "backup_start_failed\t9\tnine\tUnknown backup destination.\n");

	// a user the target does not list; the library's own refusal numbers
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":5})", {"--uid", "1002"}), error(4491));
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/last_result/5.json"))["result"], "failed");
	// Takes away the result of the refusal above, so that finding the file again shows the next
	// refusal wrote it.
	sb.run({"/bin/rm", "/var/lib/backup/last_result/5.json"});
	// User 1001 is allowed on the target, so the refusal has to come from this injected fault.
	// 1002 is its error number here, not the user of the call before.
	sb.file("/var/lib/backup/faults", "TargetManager::checkTargetPermission 2 1002\n");
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":5})", {"--uid", "1001"}), error(WebApiTargetErrGet(1002, 4401)));
	EXPECT_TRUE(sb.exists("/var/lib/backup/last_result/5.json"));
	EXPECT_FALSE(sb.exists("/var/lib/backup/job/5.json"));

	// an unreachable destination
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"Local","transfer_type":"local","target_type":"single","options":{},
"targets":{"t1":{"status":-1}}})",
		0600);
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":5})"), error(4455));

	// Zero, negative, text, list and a number too large for an int are all bad parameters. A
	// well-formed id without a task, 77 below, gets 4401 instead.
	for (const char *bad : {R"({"task_id":0})", R"({"task_id":-3})", R"({"task_id":"5"})", R"({"task_id":[]})",
				R"({"task_id":1e12})"})
		EXPECT_EQ(call(sb, kApi, "backup", bad), error(4400)) << bad;
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":77})"), error(4401));
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":5})", {"--demo"}), error(116));
	EXPECT_FALSE(sb.exists("/var/lib/backup/job/5.json"));
}

TEST(TaskBackup, QueuesTheRunThatTheListThenShows)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, "five", 1);
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":5})", {"--uid", "1001"}), kDone);
	EXPECT_EQ(list(sb)["task_list"][0]["status"], "waiting");
	EXPECT_EQ(call(sb, kApi, "backup", R"({"task_id":5})"), kDone); // already queued: still one job
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/job/5.json"))["status"], 1);

	// The test itself moves the job from queued to running and writes the progress, 250 of 1000,
	// which must show as 25 percent.
	job(sb, 5, 2);
	sb.file("/var/lib/backup/progress/5.json",
		R"({"start_time":")" + now_plus(-1000) + R"(","modified_size":"1000","processed_size":"250"})");
	const Json::Value running = list(sb, R"({"additional":["progress"]})")["task_list"][0];
	EXPECT_EQ(running["status"], "backup");
	EXPECT_EQ(running["progress"]["progress"], 25);

	EXPECT_EQ(call(sb, kApi, "cancel", R"({"task_id":5})"), kDone);
	EXPECT_EQ(list(sb)["task_list"][0]["status"], "canceling");
}

TEST(TaskCancel, AFailedCancelAndTheChecks)
{
	Sandbox sb;
	lay(sb);
	task(sb, 5, "five", 1);
	EXPECT_EQ(call(sb, kApi, "cancel", R"({"task_id":5})"), error(4400)); // no job to cancel
	// With a job in place a bad id that was taken as 5 would really cancel it; the status checked
	// at the end shows that none did.
	job(sb, 5, 1);
	for (const char *bad : {R"({"task_id":0})", R"({"task_id":"5"})", R"({"task_id":1e12})", R"({})"})
		EXPECT_EQ(call(sb, kApi, "cancel", bad), error(4400)) << bad;
	EXPECT_EQ(call(sb, kApi, "cancel", R"({"task_id":5})", {"--demo"}), error(116));
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/job/5.json"))["status"], 1);
}

TEST(TaskRelink, IsRefusedAfterItsChecks)
{
	Sandbox sb;
	lay(sb);
	// Even a complete request is refused, with 103. The two calls below show the order before
	// that: first the parameters, then the demo mode.
	EXPECT_EQ(call(sb, kApi, "relink", R"({"repo_id":1,"target_id":"t1"})"), error(103));
	EXPECT_EQ(call(sb, kApi, "relink", R"({"repo_id":1})", {"--demo"}), error(4400));
	EXPECT_EQ(call(sb, kApi, "relink", R"({"repo_id":1,"target_id":"t1"})", {"--demo"}), error(116));
}

// Task 5 needs its queued job, because without one cancel answers 4400 even for a good id, the
// same code as for a bad one.
void lay_rows(Sandbox &sb)
{
	lay(sb);
	task(sb, 5, "five", 1);
	job(sb, 5, 1);
}

std::vector<HandlerRow> task_rows()
{
	std::vector<HandlerRow> rows = {
		{kApi, 1, "list",
		 parse_json(R"({"offset":0,"limit":-1,"additional":["detail"],"sort_by":"name","sort_direction":"asc"})")},
		{kApi, 1, "delete", parse_json(R"({"task_id_list":[5]})"), {"task_id_list"}},
		{kApi, 1, "backup", parse_json(R"({"task_id":5})"), {"task_id"}},
		{kApi, 1, "cancel", parse_json(R"({"task_id":5})"), {"task_id"}},
		{kApi, 1, "relink", parse_json(R"({"repo_id":1,"target_id":"t1"})"), {"repo_id", "target_id"}},
	};
	// The indexes are positions in the list above: 1 is delete, 2 backup and 3 cancel. A row put
	// in before them shifts these, and the codes would then land on the wrong method.
	rows[1].codes[Bad::Oversized] = 4401;
	rows[1].codes[Bad::PathName] = 4401;
	rows[2].codes[Bad::Oversized] = 4400;
	rows[3].codes[Bad::Oversized] = 4400;
	return rows;
}

HANDLER_ROWS_TEST(TaskRows, task_rows, lay_rows);

TEST(TaskDelete, IdListsOfNoTaskIdAreRefused)
{
	Sandbox sb;
	// An element that is no task id gives 4401, while a "task_id_list" that is no list at all
	// deletes nothing and succeeds, as tested above.
	for (const char *bad : {R"([1e12])", R"(["5"])", R"([[]])", R"([-3])"}) {
		lay_rows(sb);
		EXPECT_EQ(call(sb, kApi, "delete", std::string("{\"task_id_list\":") + bad + "}"), error(4401)) << bad;
	}
	// Task 5 outlives the list ["5"] too, so text is not turned into an id.
	EXPECT_TRUE(sb.exists("/var/lib/backup/task/5.json"));
}

} // namespace

} // namespace vexo::test::backupapi
