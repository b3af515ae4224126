// The versions of a backup target in an appliance root, through webapi-run: the summary, a
// folder of one version, deleting versions, the create request, and the bad-parameter fixture
// on their rows. The appliance runs in UTC.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "request_call.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

// Asks for the versions of a backup target and checks the answers, the log and the catalogue file
// behind them. lay writes repository 1, target t1, task 5 and the versions in kVersions; a test
// that needs another state overwrites these files and asks again. list and list_folder reach the
// target through a task, while summary, delete and create name repository and target themselves.
// Targets that are not images list configuration backups instead, taken from an SQLite file.
const char kApi[] = "VEXO.Backup.Version";
std::string error(int code)
{
	return error_line(code);
}

// The times 1000, 86400 and 90000 are 00:16:40 on the first day of 1970, then midnight and 01:00
// on the next. modify is the largest unsigned 64-bit number, which a double cannot hold exactly.
// @eaDir appears once as a directory and once as a file, so the folder listing can be seen to drop
// only the directory.
const char kVersions[] = R"({"versions":[
{"id":"v1","status":2,"time":1000,"modify":18446744073709551615,
 "folders":{"/docs":[{"name":"a.txt","size":3,"is_dir":false,"mtime":5},
  {"name":"@eaDir","size":0,"is_dir":true,"mtime":6},{"name":"@eaDir","size":1,"is_dir":false,"mtime":7}]}},
{"id":"v2","status":2,"time":86400},
{"id":"v3","status":3,"time":90000}]})";

// Repository 1 with image target "t1" and its versions; task 5 backs up to it.
void lay(Sandbox &sb)
{
	sb.env("TZ", "UTC");
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.dir("/var/lib/backup/version", 0700).dir("/var/lib/backup/version/1", 0700);
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"Image","transfer_type":"image_local","target_type":"image","options":{},
"targets":{"t1":{"status":1}}})",
		0600);
	sb.file("/var/lib/backup/task/5.json",
		R"({"id":5,"name":"five","repo_id":1,"target_id":"t1","options":{}})", 0600);
	sb.file("/var/lib/backup/version/1/t1.json", kVersions, 0600);
}

// The log is absent until something is logged, so a missing file counts as empty text.
std::string log_text(Sandbox &sb)
{
	return sb.exists("/var/lib/backup/log") ? sb.read("/var/lib/backup/log") : "";
}

std::string list(Sandbox &sb, const std::string &params, const std::vector<std::string> &options = {})
{
	return request_line(sb, kApi, 2, "list", params, options);
}

// The versions' ids of a list answer, in order.
std::string ids(const std::string &out)
{
	std::string text;
	const Json::Value answer = parse_json(out);
	// Each id is followed by a space, so the expected texts end in one. An error answer has no
	// list and gives an empty text, which matches no expected order.
	for (const Json::Value &v : answer["data"]["version_info_list"])
		text += v["version_id"].asString() + " ";
	return text;
}

TEST(VersionList, ListOptionsOnAnImageTarget)
{
	Sandbox sb;
	lay(sb);
	// Newest first is the default, and only the exact lower-case asc reverses it. A single time
	// bound does nothing: with time_from 50000 alone v1 is still listed, while 50000 to 89000
	// leaves just v2 at 86400. The filter success keeps status 2, but failed filters nothing out.
	// Offset 1 and limit 1 take the middle of v3 v2 v1.
	const struct {
		const char *params;
		const char *ids;
	} cases[] = {
		{R"({"task_id":5})", "v3 v2 v1 "},
		{R"({"task_id":5,"sort_direction":"asc"})", "v1 v2 v3 "},
		{R"({"task_id":5,"sort_direction":"desc"})", "v3 v2 v1 "},
		{R"({"task_id":5,"sort_direction":"ASC"})", "v3 v2 v1 "},
		{R"({"task_id":5,"time_from":50000})", "v3 v2 v1 "},
		{R"({"task_id":5,"time_to":50000})", "v3 v2 v1 "},
		{R"({"task_id":5,"time_from":50000,"time_to":89000})", "v2 "},
		{R"({"task_id":5,"filter_name":"success"})", "v2 v1 "},
		{R"({"task_id":5,"filter_name":"failed"})", "v3 v2 v1 "},
		{R"({"task_id":5,"offset":1,"limit":1})", "v2 "},
	};
	for (const auto &c : cases)
		EXPECT_EQ(ids(list(sb, c.params)), c.ids) << c.params;
	// total counts the versions before paging: one is listed, three are reported.
	EXPECT_EQ(parse_json(list(sb, R"({"task_id":5,"offset":1,"limit":1})"))["data"]["total"], 3);
	const Json::Value first = parse_json(list(sb, R"({"task_id":5,"sort_direction":"asc"})"))["data"]["version_info_list"][0];
	EXPECT_EQ(first, parse_json(R"({"version_id":"v1","status":"success","timestamp":1000,
"name":"1970-01-01 00:16:40","modify":"18446744073709551615"})"));
	EXPECT_EQ(list(sb, R"({"task_id":9})"), error(4437));
	sb.file("/var/lib/backup/version/1/t1.json", R"({"ready":false,"versions":[]})", 0600);
	EXPECT_EQ(list(sb, R"({"task_id":5})"), error(4428));
}

// A catalogue with three configuration backups, as the SQLite file's bytes.
std::string catalogue()
{
	// A writable array, since mkdtemp puts the chosen name into the template itself.
	char dir[] = "/tmp/vexo_catalogue_XXXXXX";
	EXPECT_NE(::mkdtemp(dir), nullptr);
	const std::string path = std::string(dir) + "/c.db";
	sqlite3 *db = nullptr;
	EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
	// The rows go in as b, a, c, so an answer in time order cannot come from the insertion order.
	// bkptime is text here, yet the listing has to give a number.
	EXPECT_EQ(sqlite3_exec(db,
			       "CREATE TABLE conf_file_info_tb (filename TEXT, bkptime TEXT);"
			       "INSERT INTO conf_file_info_tb VALUES ('b.qcf','200'),('a.qcf','100'),('c.qcf','300');",
			       nullptr, nullptr, nullptr),
		  SQLITE_OK);
	sqlite3_close(db);
	std::ifstream in(path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	::unlink(path.c_str());
	::rmdir(dir);
	return bytes.str();
}

TEST(VersionList, ConfigurationBackupsOfOtherTargets)
{
	Sandbox sb;
	lay(sb);
	sb.file("/var/lib/backup/repository/2.json",
		R"({"id":2,"name":"Local","transfer_type":"local","target_type":"single","options":{},
"targets":{"t2":{"status":1,"link_key":"k"}}})",
		0600);
	sb.file("/var/lib/backup/task/6.json",
		R"({"id":6,"name":"six","repo_id":2,"target_id":"t2","link_key":"k","options":{}})", 0600);
	// With no destination folder there is nothing to list, and the answer is a success with null
	// data rather than an empty list.
	const std::string empty = list(sb, R"({"task_id":6})");
	EXPECT_EQ(empty, "{\"data\":null,\"success\":true}\n");
	sb.dir("/var/lib/backup/destination", 0700).dir("/var/lib/backup/destination/2", 0700);
	sb.dir("/var/lib/backup/destination/2/t2", 0700).dir("/var/lib/backup/destination/2/t2/@app", 0700);
	sb.file("/var/lib/backup/destination/2/t2/@app/configbackup.qcf", "old", 0600);
	EXPECT_EQ(list(sb, R"({"task_id":6})"),
		  "{\"data\":{\"total\":1,\"version_info_list\":[{\"timestamp\":0,\"version_id\":\"configbackup.qcf\"}]},"
		  "\"success\":true}\n");
	// Once the catalogue is there the list comes from it alone: configbackup.qcf drops out, and
	// a.qcf, b.qcf and c.qcf are listed although no such files were laid.
	sb.file("/var/lib/backup/destination/2/t2/@app/_Vexo_ConfbkpInfo.db", catalogue(), 0600);
	EXPECT_EQ(ids(list(sb, R"({"task_id":6})")), "c.qcf b.qcf a.qcf ");
	EXPECT_EQ(ids(list(sb, R"({"task_id":6,"sort_direction":"asc"})")), "a.qcf b.qcf c.qcf ");
	EXPECT_EQ(parse_json(list(sb, R"({"task_id":6,"sort_direction":"asc","limit":1})"))["data"]["version_info_list"][0],
		  parse_json(R"({"version_id":"a.qcf","timestamp":100})"));
	sb.file("/var/lib/backup/destination/2/t2/@app/_Vexo_ConfbkpInfo.db", "not a database", 0600);
	EXPECT_EQ(list(sb, R"({"task_id":6})"), error(4428));
	// the target is bound to another task now
	sb.file("/var/lib/backup/task/6.json",
		R"({"id":6,"name":"six","repo_id":2,"target_id":"t2","link_key":"other","options":{}})", 0600);
	// The catalogue is still the broken one, so 4430 instead of 4428 shows that the link key is
	// checked before the catalogue's content matters.
	EXPECT_EQ(list(sb, R"({"task_id":6})"), error(4430));
}

TEST(VersionSummary, CountAndTimesOrTheirRefusals)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(call(sb, kApi, "summary", R"({"repo_id":1,"target_id":"t1"})"),
		  "{\"data\":{\"end_time\":90000,\"start_time\":1000,\"version_count\":3},\"success\":true}\n");
	EXPECT_EQ(call(sb, kApi, "summary", R"({"repo_id":1,"target_id":"t9"})"), error(4401));
	// This id would lead back to the existing version/1/t1.json, so the refusal shows that the id
	// itself is checked and not just whether a file is found.
	EXPECT_EQ(call(sb, kApi, "summary", R"({"repo_id":1,"target_id":"../1/t1"})"), error(4401));
	EXPECT_EQ(call(sb, kApi, "summary", R"({"repo_id":1})"), error(4400));
	sb.file("/var/lib/backup/version/1/t1.json", R"({"ready":false,"versions":[]})", 0600);
	// A catalogue that is not ready answers 4400 here, where list answers 4428.
	EXPECT_EQ(call(sb, kApi, "summary", R"({"repo_id":1,"target_id":"t1"})"), error(4400));
}

TEST(VersionListFolder, EntriesWithoutTheMetadataFolder)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(call(sb, kApi, "list_folder", R"({"task_id":5,"version_id":"v1","path":"/docs","offset":0,"limit":10})"),
		  "{\"data\":{\"file_list\":["
		  "{\"file_path\":\"/docs/a.txt\",\"is_dir\":false,\"mtime\":5,\"name\":\"a.txt\",\"size\":3},"
		  "{\"file_path\":\"/docs/@eaDir\",\"is_dir\":false,\"mtime\":7,\"name\":\"@eaDir\",\"size\":1}"
		  "]},\"success\":true}\n");
	for (const char *bad : {R"("version_id":"v1","path":"/nope")", R"("version_id":"v9","path":"/docs")",
				R"("version_id":"../v1","path":"/docs")", R"("version_id":"v1","path":"/docs/..")"})
		EXPECT_EQ(call(sb, kApi, "list_folder", std::string("{\"task_id\":5,\"offset\":0,\"limit\":1,") + bad + "}"),
			  error(4401))
			<< bad;
	// An unknown task answers 4400 here, where list answers 4437.
	EXPECT_EQ(call(sb, kApi, "list_folder", R"({"task_id":9,"version_id":"v1","path":"/docs","offset":0,"limit":1})"),
		  error(4400));
	EXPECT_EQ(call(sb, kApi, "list_folder", R"({"task_id":5,"version_id":"v1","path":"/docs","offset":0})"), error(4400));
}

TEST(VersionDelete, OnlyWhatTheManagerFinds)
{
	Sandbox sb;
	lay(sb);
	// none of them there: success and no log
	EXPECT_EQ(call(sb, kApi, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["x","y"]})"), kDone);
	EXPECT_EQ(log_text(sb), "");
	// the first skipped, the second found: no leading separator
	EXPECT_EQ(call(sb, kApi, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["x","v2","v3"]})"), kDone);
	// The tab-separated line holds the action, the target and the deleted versions' times in UTC:
	// 86400 for v2 and 90000 for v3.
	EXPECT_EQ(log_text(sb), "version_delete\tt1\t1970-01-02 00:00:00, 1970-01-02 01:00:00\n");
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 1u);
	// another lookup error (the seventh lookup, of "v9"): its mapped code, nothing deleted
	sb.file("/var/lib/backup/faults", "VersionManager::getVersion 7 2\n", 0644);
	// The first request made two lookups and the second three, so v1 is the sixth and v9 the
	// seventh. v1 is found and still kept, so an error on a later id must stop the request before
	// anything is deleted.
	const std::string out = call(sb, kApi, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["v1","v9"]})");
	EXPECT_NE(out.find("\"success\":false"), std::string::npos) << out;
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 1u);
	EXPECT_EQ(call(sb, kApi, "delete", R"({"repo_id":9,"target_id":"t1","version_id_list":["v1"]})"), error(4401));
	EXPECT_EQ(call(sb, kApi, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["v1"]})", {"--demo"}),
		  error(116));
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 1u);
}

TEST(VersionCreate, ChecksItsParametersOnly)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(call(sb, kApi, "create", R"({"repo_id":1,"target_id":"t1","name":"n"})"), kDone);
	EXPECT_EQ(call(sb, kApi, "create", R"({"repo_id":1,"target_id":"t1"})"), error(4400));
	// Still the three versions that were laid: a successful create adds none to the catalogue.
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 3u);
}

std::vector<HandlerRow> version_rows()
{
	// Only list runs under version 2 of the API. Where a row has two lists of names, the second
	// holds target_id, version_id or path, the parameters whose forms with .. are refused in the
	// summary and folder tests.
	std::vector<HandlerRow> rows = {
		{kApi, 2, "list", parse_json(R"({"task_id":5,"offset":0,"limit":5,"sort_direction":"asc"})")},
		{kApi, 1, "summary", parse_json(R"({"repo_id":1,"target_id":"t1"})"), {"target_id"}, {"target_id"}},
		{kApi, 1, "list_folder",
		 parse_json(R"({"task_id":5,"version_id":"v1","path":"/docs","offset":0,"limit":10})"),
		 {"version_id", "path", "offset", "limit"},
		 {"version_id", "path"}},
		{kApi, 1, "delete", parse_json(R"({"repo_id":1,"target_id":"t1","version_id_list":["v2"]})"),
		 {"repo_id", "target_id", "version_id_list"},
		 {"target_id"}},
		{kApi, 1, "create", parse_json(R"({"repo_id":1,"target_id":"t1","name":"n"})"),
		 {"repo_id", "target_id", "name"}},
	};
	return rows;
}

HANDLER_ROWS_TEST(VersionRows, version_rows, lay);

} // namespace

} // namespace vexo::test::backupapi
