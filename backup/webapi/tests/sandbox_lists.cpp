// The lists of the backup dialogs through webapi-run in an appliance root: the source folder
// tree (shares at the top, sub-folders below), the servers found on the network and the
// folders of a backup target, with the bad-parameter fixture on their rows and on the share
// restore list's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "handler_fixture.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

const char kSource[] = "VEXO.Backup.Source.Folder";
const char kServer[] = "VEXO.Backup.Server";
const char kTargetFolder[] = "VEXO.Backup.Target.Folder";

// Fails the test when the probe exits non-zero, with its error output as the message. ASSERT_EQ
// returns from this helper alone, so the calling test goes on after a failed setup and may report
// further mismatches that follow from it.
void probe(Sandbox &sb, const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {TASK_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	const auto r = sb.run(argv);
	ASSERT_EQ(r.status, 0) << r.err;
}

// A share whose folder (or, encrypted, its store "@name@") is made.
void share(Sandbox &sb, const std::string &name, const std::string &path, int status = 0,
	   const std::string &readers = "")
{
	sb.dir(path);
	// Either of the two low status bits calls for a store folder beside the share's own:
	// "/volume1/cipher" with status 3 also gets "/volume1/@cipher@". The share's own folder is
	// made in both cases.
	if (status & 3) {
		const std::size_t slash = path.rfind('/');
		sb.dir(path.substr(0, slash + 1) + "@" + path.substr(slash + 1) + "@");
	}
	std::vector<std::string> args = {"share", name, path, std::to_string(status)};
	if (!readers.empty())
		args.push_back(readers);
	probe(sb, args);
}

// Keeps the answer's order, so comparing the result checks sorting as well as content. An answer
// without "data" gives an empty vector, because a missing member reads as null and has nothing to
// iterate.
std::vector<std::string> names(const Json::Value &answer)
{
	std::vector<std::string> out;
	for (const Json::Value &node : answer["data"])
		out.push_back(node["text"].asString());
	return out;
}

// Uses EXPECT because ASSERT needs a function that returns void. A refused request therefore still
// returns its answer, and the caller's own comparison fails after this one.
Json::Value root_list(Sandbox &sb)
{
	const std::string line = request_line(sb, kSource, 1, "list", R"({"node":"fm_root"})");
	const Json::Value answer = parse_json(line);
	EXPECT_TRUE(answer["success"].asBool()) << line;
	return answer;
}

// Searches the whole journal for a substring, so a call left by an earlier request in the same
// sandbox also counts.
bool journal_has(const Sandbox &sb, const std::string &call)
{
	return sb.read("/var/lib/vexoos/journal").find(call) != std::string::npos;
}

TEST(SourceFolderRoot, SharesSortedWithoutCaseEncryptedOnesThroughTheirStore)
{
	Sandbox sb;
	share(sb, "beta", "/volume1/beta");
	share(sb, "Alpha", "/volume1/Alpha");
	share(sb, "gamma", "/volume1/gamma");
	share(sb, "cipher", "/volume1/cipher", 3); // locked: its own folder is no file system to test
	share(sb, "opened", "/volume1/opened", 2);
	// Both encrypted shares' own folders report vfat, which is not accepted as a source, while
	// /volume1 reports btrfs. The stores, such as /volume1/@cipher@, lie directly under /volume1,
	// so these shares appear in the list only if the type is taken from the store.
	sb.kemu("statfs /volume1 type=btrfs\nstatfs /volume1/cipher type=vfat\nstatfs /volume1/opened type=vfat\n");
	const Json::Value answer = root_list(sb);
	EXPECT_EQ(names(answer), (std::vector<std::string>{"Alpha", "beta", "cipher", "gamma", "opened"}));
	EXPECT_EQ(answer["data"][0],
		  parse_json(R"({"id":"/Alpha","qtip":"Alpha","text":"Alpha","disabled":false,"encryptedShare":false,
"dataEncrypted":false,"leaf":false,"path":"/volume1/Alpha","volume":"/volume1","display_vol_name":"Volume 1",
"checked":false})"));
	EXPECT_EQ(answer["data"][2]["path"], "/volume1/cipher");
	EXPECT_EQ(answer["data"][2]["encryptedShare"], true);
	// Status 3 and status 2 both count as encrypted, but only 3 also gives dataEncrypted; the
	// share with status 2 is expected to have it false.
	EXPECT_EQ(answer["data"][2]["dataEncrypted"], true);
	EXPECT_EQ(answer["data"][2]["disabled"], false);
	EXPECT_EQ(answer["data"][4]["encryptedShare"], true);
	EXPECT_EQ(answer["data"][4]["dataEncrypted"], false);
}

TEST(SourceFolderRoot, OnlySharesOnALocalFileSystemAreSources)
{
	const struct {
		const char *type;
		bool listed;
	} kCases[] = {
		{"btrfs", true}, {"ext3", true},     {"zfs", true},	{"vfat", false}, {"ntfs", false},
		{"cifs", false}, {"iso9660", false}, {"udf", false},	{"hfsplus", false}, {"ubifs", false},
		{"xfs", false},
	};
	Sandbox sb;
	std::string config;
	std::vector<std::string> expected;
	for (const auto &c : kCases) {
		share(sb, std::string("s_") + c.type, std::string("/volume1/s_") + c.type);
		config += std::string("statfs /volume1/s_") + c.type + " type=" + c.type + "\n";
		// Expected names are collected in table order but compared with a sorted answer. That
		// works because s_btrfs, s_ext3 and s_zfs are already in name order; a new listed type
		// must be placed to keep it so.
		if (c.listed)
			expected.push_back(std::string("s_") + c.type);
	}
	sb.kemu(config);
	EXPECT_EQ(names(root_list(sb)), expected);
}

TEST(SourceFolderRoot, SurveillanceSharesJoinOnceAndThoseOnlyItAddsAreDisabled)
{
	Sandbox sb;
	share(sb, "Alpha", "/volume1/Alpha");
	share(sb, "cam", "/volumeSATA1/satashare/cam"); // not among the ordinary shares
	sb.kemu("statfs /volume1 type=btrfs\nstatfs /volumeSATA1 type=btrfs\n");
	const Json::Value without = root_list(sb);
	EXPECT_EQ(names(without), std::vector<std::string>{"Alpha"});

	// Installing this script between the two requests is the sole change, so the difference in the
	// lists comes from it. Called with -n it prints cam and Alpha: cam is new and comes out
	// disabled, while Alpha is already listed and must neither appear twice nor lose its enabled
	// state.
	sb.file("/var/packages/Vigilarium/target/bin/vexosurv_backup",
		"#!/bin/sh\n[ \"$1\" = -n ] && printf 'cam\\nAlpha\\n'\n", 0755);
	const Json::Value with = root_list(sb);
	ASSERT_EQ(names(with), (std::vector<std::string>{"Alpha", "cam"}));
	EXPECT_EQ(with["data"][0]["disabled"], false);
	EXPECT_EQ(with["data"][1]["disabled"], true);
	EXPECT_EQ(with["data"][1]["encryptedShare"], false);
	// The volume here has two path components, since the share lies at /volumeSATA1/satashare/cam.
	// Taking just the first component, as would do for /volume1/Alpha, would give the wrong
	// volume.
	EXPECT_EQ(with["data"][1]["volume"], "/volumeSATA1/satashare");
	EXPECT_EQ(with["data"][1]["display_vol_name"], "eSATA Disk 1");
}

// Share "docs" readable by amy, with sub-folders of each kind, a file and a link to a folder
// outside it.
void lay_docs(Sandbox &sb)
{
	share(sb, "docs", "/volume1/docs", 0, "amy,admin");
	for (const char *d : {"Zed", "a<&>\"'b", "#recycle", "img", "net", "Zed/inner"})
		sb.dir(std::string("/volume1/docs/") + d);
	sb.file("/volume1/docs/file.txt", "x\n");
	// Creating the link throws if it already exists, so this layout can be laid only once in a
	// sandbox.
	std::filesystem::create_directory_symlink("/etc", sb.host("/volume1/docs/outside"));
	sb.kemu("statfs /volume1 type=btrfs\nstatfs /volume1/docs/img type=iso9660\nstatfs /volume1/docs/net type=cifs\n");
	sb.dir("/var/lib/vexoos");
}

TEST(SourceFolderSub, FoldersInByteOrderWithTheirNamesEncodedAndKinds)
{
	Sandbox sb;
	lay_docs(sb);
	const Json::Value answer =
		parse_json(request_line(sb, kSource, 1, "list", R"({"node":"/docs"})", {"--user", "amy"}));
	ASSERT_TRUE(answer["success"].asBool()) << answer;
	// Byte order puts "#" before "Z" and "Z" before "a". The file and the link from the layout are
	// absent, as this tree shows real folders only.
	EXPECT_EQ(names(answer), (std::vector<std::string>{"#recycle", "Zed", "a&lt;&amp;&gt;&quot;&#39;b", "img", "net"}));
	// Only the display fields, text and qtip, are HTML-encoded. The id and the paths keep the raw
	// name, which matters because the id has the form that a later request sends as its node.
	EXPECT_EQ(answer["data"][2], parse_json(R"({"id":"/docs/a<&>\"'b","qtip":"a&lt;&amp;&gt;&quot;&#39;b",
"text":"a&lt;&amp;&gt;&quot;&#39;b","path":"/volume1/docs/a<&>\"'b","folderPath":"/docs/a<&>\"'b",
"fullPath":"/volume1/docs/a<&>\"'b","recycle":false,"fileSystem":"internal","checked":false})"));
	EXPECT_EQ(answer["data"][0]["recycle"], true);
	// The kind follows the file system type set for the folder: iso9660 gives "image", cifs gives
	// "remote", and a folder that just inherits btrfs from /volume1 gives "internal".
	EXPECT_EQ(answer["data"][3]["fileSystem"], "image");
	EXPECT_EQ(answer["data"][4]["fileSystem"], "remote");

	const Json::Value inner =
		parse_json(request_line(sb, kSource, 1, "list", R"({"node":"/docs/Zed"})", {"--user", "amy"}));
	EXPECT_EQ(names(inner), std::vector<std::string>{"inner"});
	EXPECT_EQ(inner["data"][0]["id"], "/docs/Zed/inner");
	EXPECT_EQ(inner["data"][0]["path"], "/volume1/docs/Zed/inner");
}

TEST(SourceFolderSub, TheEnumerationsLimitAnswersTheEntriesSoFar)
{
	Sandbox sb;
	lay_docs(sb);
	// With a limit of 2, the five folders of this layout shrink to the first two, and the request
	// is answered with those instead of an error.
	sb.file("/var/lib/vexoos/wfm", "enum_limit=\"2\"\n");
	const Json::Value answer =
		parse_json(request_line(sb, kSource, 1, "list", R"({"node":"/docs"})", {"--user", "amy"}));
	EXPECT_EQ(names(answer), (std::vector<std::string>{"#recycle", "Zed"}));
}

TEST(SourceFolderSub, RefusalsAnswer117AndReadNothing)
{
	Sandbox sb;
	lay_docs(sb);
	const struct {
		const char *user, *params;
	} kCases[] = {
		{"bob", R"({"node":"/docs"})"}, // bob may not read docs
		{"amy", R"({"node":"/nothing"})"},
		{"amy", R"({"node":"/docs/none"})"},
		{"amy", R"({"node":"/docs/file.txt"})"},
		{"amy", R"({"node":"/docs/outside"})"}, // a link out of the share
		{"amy", R"({"node":"/docs/../docs"})"},
		{"amy", R"({"node":"/docs/Zed/../../docs"})"},
		{"amy", R"({"node":"/docs/Zed\u0000/../.."})"},
		{"amy", R"({"node":"/docs\u0000"})"},
	};
	for (const auto &c : kCases)
		EXPECT_EQ(request_line(sb, kSource, 1, "list", c.params, {"--user", c.user}), error_line(117))
			<< c.user << " " << c.params;
	// Checked after the whole loop, so it covers all the refusals above: none may get as far as
	// enumerating a folder.
	EXPECT_FALSE(journal_has(sb, "WfmLibEnumSubDir"));
	// A node that is left out is a parameter error with its own code, unlike a node that is
	// present but refused.
	EXPECT_EQ(request_line(sb, kSource, 1, "list", "{}"), error_line(4400));
}

TEST(SourceFolderSub, FailuresOfTheFileManagerAnswer117)
{
	for (const char *call : {"WfmFullPathGet", "WfmCheckPath", "WfmLibEnumSubDir"}) {
		// A new sandbox for each call keeps one call's fault from affecting the next.
		Sandbox sb;
		lay_docs(sb);
		sb.file("/var/lib/vexoos/faults", std::string(call) + " 1 1\n");
		EXPECT_EQ(request_line(sb, kSource, 1, "list", R"({"node":"/docs"})", {"--user", "amy"}), error_line(117))
			<< call;
	}
}

TEST(ServerList, HostsByNameWithoutCase)
{
	Sandbox sb;
	sb.file("/var/lib/vexoos/hosts", "beta=\"10.0.0.3\"\nAlpha=\"10.0.0.2\"\ngamma=\"10.0.0.4\"\n");
	EXPECT_EQ(request_line(sb, kServer, 1, "list", "{}"),
		  "{\"data\":{\"host_list\":[{\"host\":\"Alpha\",\"ip\":\"10.0.0.2\"},{\"host\":\"beta\",\"ip\":"
		  "\"10.0.0.3\"},{\"host\":\"gamma\",\"ip\":\"10.0.0.4\"}]},\"success\":true}\n");
	EXPECT_EQ(request_line(sb, kServer, 1, "list", "{}", {"--demo"}), error_line(116));
	for (const char *call : {"VEXOFHOSTDumpHost", "VEXOFHOSTGet2Hash"}) {
		// The earlier requests have already written to the journal, so it is emptied before each
		// new fault is set.
		sb.file("/var/lib/vexoos/journal", "");
		sb.file("/var/lib/vexoos/faults", std::string(call) + " 1 0x0D00\n");
		EXPECT_EQ(request_line(sb, kServer, 1, "list", "{}"), error_line(117)) << call;
	}
	// The last fault would otherwise still be in force and turn the next answer into 117. With no
	// hosts the request succeeds with an empty array, not with null or a missing member.
	sb.file("/var/lib/vexoos/faults", "");
	sb.file("/var/lib/vexoos/hosts", "");
	EXPECT_EQ(request_line(sb, kServer, 1, "list", "{}"), "{\"data\":{\"host_list\":[]},\"success\":true}\n");
}

// Repository 1 (local, single version) with task 5 on target "t1", whose folder at the
// destination holds a folder "a" (with "c" inside), a file "b.txt" and a link; task 6 has no
// target.
void lay_target(Sandbox &sb)
{
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.file("/var/lib/backup/repository/1.json",
		R"({"id":1,"name":"Local","transfer_type":"local","target_type":"single","options":{},"targets":{"t1":{}}})",
		0600);
	sb.file("/var/lib/backup/task/5.json",
		R"({"id":5,"name":"five","repo_id":1,"target_id":"t1","options":{}})", 0600);
	sb.file("/var/lib/backup/task/6.json", R"({"id":6,"name":"six","repo_id":1,"target_id":"","options":{}})",
		0600);
	sb.dir("/var/lib/backup/destination/1/t1/a/c").file("/var/lib/backup/destination/1/t1/b.txt", "b\n");
	const std::string link = sb.host("/var/lib/backup/destination/1/t1/up");
	// This layout is also handed to expect_handler_row and may run again on the same sandbox,
	// where creating an existing link would throw. is_symlink looks at the link itself, whereas
	// exists would follow it to its target.
	if (!std::filesystem::is_symlink(link))
		std::filesystem::create_directory_symlink("/etc", link);
}

TEST(TargetFolderList, ListsTheTopForAnEmptyNodeAndFoldersBelow)
{
	Sandbox sb;
	lay_target(sb);
	// Files are listed along with folders here, but the link "up" is left out. Paths are relative
	// to the target's folder, so "c" inside "a" comes back as "a/c", ready to be sent as a node.
	const std::string top = "{\"data\":[{\"name\":\"a\",\"path\":\"a\",\"type\":\"dir\"},{\"name\":\"b.txt\","
				"\"path\":\"b.txt\",\"type\":\"file\"}],\"success\":true}\n";
	EXPECT_EQ(request_line(sb, kTargetFolder, 1, "list", R"({"task_id":5,"node":""})"), top);
	EXPECT_EQ(request_line(sb, kTargetFolder, 1, "list", R"({"task_id":5})"), top);
	EXPECT_EQ(request_line(sb, kTargetFolder, 1, "list", R"({"task_id":5,"node":"a"})"),
		  "{\"data\":[{\"name\":\"c\",\"path\":\"a/c\",\"type\":\"dir\"}],\"success\":true}\n");
	EXPECT_EQ(request_line(sb, kTargetFolder, 1, "list", R"({"task_id":5,"node":"a/c"})"),
		  "{\"data\":[],\"success\":true}\n");
}

TEST(TargetFolderList, Failures)
{
	const struct {
		const char *params, *faults;
		int code;
	} kCases[] = {
		{R"({"task_id":9})", "", 4400},					  // no such task
		{R"({"task_id":6})", "", 4400},					  // no target
		{R"({"task_id":5})", "TransferAgent::factory 1 2\n", 4400},	  // no agent
		{R"({"task_id":5})", "TransferAgent::isValid 1 2\n", 4400},	  // not ready
		{R"({"task_id":5})", "TransferAgent::setTaskOptions 1 2\n", 4400}, // options refused
		{R"({"task_id":5})", "TransferAgent::listDir 1 2\n", 4401},	  // the listing fails
		{R"({"task_id":5,"node":"none"})", "", 4401},
		{R"({"task_id":5,"node":"b.txt"})", "", 4401},
		{R"({"task_id":5,"node":"up"})", "", 4401}, // a link is not followed
		{R"({"task_id":5,"node":"../.."})", "", 4401},
		{R"({"task_id":5,"node":"a/../../t1"})", "", 4401},
		{R"({"task_id":5,"node":"a\u0000/../.."})", "", 4401},
	};
	for (const auto &c : kCases) {
		Sandbox sb;
		lay_target(sb);
		sb.file("/var/lib/backup/faults", c.faults);
		EXPECT_EQ(request_line(sb, kTargetFolder, 1, "list", c.params), error_line(c.code))
			<< c.params << " " << c.faults;
	}
}

TEST(ListRows, WithstandBadParameters)
{
	Sandbox sb;
	lay_docs(sb);
	lay_target(sb);
	sb.file("/var/lib/vexoos/hosts", "beta=\"10.0.0.3\"\n");
	// Matches what the source folder tests expect: a missing node gives 4400 and a node that is
	// present but unusable gives 117.
	const std::map<Bad, int> refused = {{Bad::Missing, 4400}, {Bad::WrongKind, 117}, {Bad::Oversized, 117},
					    {Bad::PathName, 117}, {Bad::Shell, 117},	 {Bad::Sql, 117}};
	HandlerRow source{kSource, 1, "list", parse_json(R"({"node":"/docs"})"), {"node"}, {"node"}};
	source.codes = refused;
	HandlerRow server{kServer, 1, "list", parse_json(R"({"x":1})")};
	HandlerRow target{kTargetFolder, 1, "list", parse_json(R"({"task_id":5,"node":"a"})"), {}, {"node"}};
	// A bad path reaches the listing and fails there, hence 4401, as in the target folder
	// failures.
	target.codes[Bad::PathName] = 4401;
	// the version's archive: any file that is no gzip tar archive is a legacy raw backup
	sb.file("/var/lib/backup/destination/1/t1/@app/v1.qcf", "a legacy raw backup\n");
	HandlerRow restore{"VEXO.Backup.Share.Restore", 1, "list", parse_json(R"({"task_id":5,"version_id":"v1.qcf"})"),
			   {}, {"version_id", "qcf_id"}};
	// The request above carries only version_id, so the second name in the row's list is added
	// here with an empty value.
	restore.good["qcf_id"] = "";
	restore.codes[Bad::PathName] = 4401;
	// The braced list copies the rows, so their codes and parameters must be complete before this
	// point. lay_target is passed because it can be repeated; lay_docs would throw on its second
	// run.
	for (const HandlerRow &row : {source, server, target, restore})
		expect_handler_row(sb, row, lay_target);
}

} // namespace

} // namespace vexo::test::backupapi
