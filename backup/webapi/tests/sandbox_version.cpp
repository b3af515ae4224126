// The versions of a backup target in an appliance root, through webapi-run: the summary, a
// folder of one version, deleting versions, the create request, and the bad-parameter fixture
// on their rows. The appliance runs in UTC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

const char kApi[] = "VEXO.Backup.Version";
const std::string kDone = "{\"data\":null,\"success\":true}\n";

std::string error(int code)
{
	return error_line(code);
}

std::string call(Sandbox &sb, const std::string &method, const std::string &params,
		 const std::vector<std::string> &options = {})
{
	return request_line(sb, kApi, 1, method, params, options);
}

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

std::string log_text(Sandbox &sb)
{
	return sb.exists("/var/lib/backup/log") ? sb.read("/var/lib/backup/log") : "";
}

TEST(VersionSummary, CountAndTimesOrTheirRefusals)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(call(sb, "summary", R"({"repo_id":1,"target_id":"t1"})"),
		  "{\"data\":{\"end_time\":90000,\"start_time\":1000,\"version_count\":3},\"success\":true}\n");
	EXPECT_EQ(call(sb, "summary", R"({"repo_id":1,"target_id":"t9"})"), error(4401));
	EXPECT_EQ(call(sb, "summary", R"({"repo_id":1,"target_id":"../1/t1"})"), error(4401));
	EXPECT_EQ(call(sb, "summary", R"({"repo_id":1})"), error(4400));
	sb.file("/var/lib/backup/version/1/t1.json", R"({"ready":false,"versions":[]})", 0600);
	EXPECT_EQ(call(sb, "summary", R"({"repo_id":1,"target_id":"t1"})"), error(4400));
}

TEST(VersionListFolder, EntriesWithoutTheMetadataFolder)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(call(sb, "list_folder", R"({"task_id":5,"version_id":"v1","path":"/docs","offset":0,"limit":10})"),
		  "{\"data\":{\"file_list\":["
		  "{\"file_path\":\"/docs/a.txt\",\"is_dir\":false,\"mtime\":5,\"name\":\"a.txt\",\"size\":3},"
		  "{\"file_path\":\"/docs/@eaDir\",\"is_dir\":false,\"mtime\":7,\"name\":\"@eaDir\",\"size\":1}"
		  "]},\"success\":true}\n");
	for (const char *bad : {R"("version_id":"v1","path":"/nope")", R"("version_id":"v9","path":"/docs")",
				R"("version_id":"../v1","path":"/docs")", R"("version_id":"v1","path":"/docs/..")"})
		EXPECT_EQ(call(sb, "list_folder", std::string("{\"task_id\":5,\"offset\":0,\"limit\":1,") + bad + "}"),
			  error(4401))
			<< bad;
	EXPECT_EQ(call(sb, "list_folder", R"({"task_id":9,"version_id":"v1","path":"/docs","offset":0,"limit":1})"),
		  error(4400));
	EXPECT_EQ(call(sb, "list_folder", R"({"task_id":5,"version_id":"v1","path":"/docs","offset":0})"), error(4400));
}

TEST(VersionDelete, OnlyWhatTheManagerFinds)
{
	Sandbox sb;
	lay(sb);
	// none of them there: success and no log
	EXPECT_EQ(call(sb, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["x","y"]})"), kDone);
	EXPECT_EQ(log_text(sb), "");
	// the first skipped, the second found: no leading separator
	EXPECT_EQ(call(sb, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["x","v2","v3"]})"), kDone);
	EXPECT_EQ(log_text(sb), "version_delete\tt1\t1970-01-02 00:00:00, 1970-01-02 01:00:00\n");
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 1u);
	// another lookup error (the seventh lookup, of "v9"): its mapped code, nothing deleted
	sb.file("/var/lib/backup/faults", "VersionManager::getVersion 7 2\n", 0644);
	const std::string out = call(sb, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["v1","v9"]})");
	EXPECT_NE(out.find("\"success\":false"), std::string::npos) << out;
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 1u);
	EXPECT_EQ(call(sb, "delete", R"({"repo_id":9,"target_id":"t1","version_id_list":["v1"]})"), error(4401));
	EXPECT_EQ(call(sb, "delete", R"({"repo_id":1,"target_id":"t1","version_id_list":["v1"]})", {"--demo"}),
		  error(116));
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 1u);
}

TEST(VersionCreate, ChecksItsParametersOnly)
{
	Sandbox sb;
	lay(sb);
	EXPECT_EQ(call(sb, "create", R"({"repo_id":1,"target_id":"t1","name":"n"})"), kDone);
	EXPECT_EQ(call(sb, "create", R"({"repo_id":1,"target_id":"t1"})"), error(4400));
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/version/1/t1.json"))["versions"].size(), 3u);
}

TEST(VersionRows, WithstandTheBadParameters)
{
	Sandbox sb;
	HandlerRow rows[] = {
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
	for (HandlerRow &row : rows)
		expect_handler_row(sb, row, lay);
}

} // namespace

} // namespace vexo::test::backupapi
