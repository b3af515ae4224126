// The configuration archive of a backup version fetched through the image tools or the
// transfer agent (list version 2 of the restore API), and the restore status read from the
// restore task's properties, in an appliance root through webapi-run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "image_tool_fakes.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

// Runs configuration restore requests end to end: each test lays repository, task and restore-task
// JSON in a sandbox root, sends one request line and compares the answer line. Where the archive
// comes through a tool, a fake takes the tool's place and its recorded arguments are checked. A
// list by task and version leaves a confbkp_restore_ record, and the qcf_id in the answer names
// that record for later requests. The status tests write such records by hand, because the answer
// depends on the recorded properties, process id and finished flag. The last part gives the same
// kind of state to the shared row checks.
const char kRestore[] = "VEXO.Backup.Config.Restore";
// Any file that is no gzip tar archive is taken as a legacy raw backup.
const char kRawBackup[] = "a legacy raw backup\n";
// The tree expected for kRawBackup when shared folders are not asked for; with
// is_show_shared_folder a third leaf, share, follows these two.
const char kLegacyTree[] = R"([{"id":"user","text":"controlpanel:leaf_user","type":"info"},)"
			   R"({"id":"group","text":"controlpanel:leaf_group","type":"info"}])";

// Repository 1 of the transfer and target types with the options (JSON text), target "t1",
// task 5 backing up to it.
void lay_repository(Sandbox &sb, const std::string &trans, const std::string &target, const std::string &options)
{
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	// options is pasted in as it stands and must be a whole JSON object, while trans and target go
	// between quotes and must need no escaping.
	sb.file("/var/lib/backup/repository/1.json", R"({"id":1,"name":"R","transfer_type":")" + trans +
							     R"(","target_type":")" + target + R"(","options":)" + options +
							     R"(,"targets":{"t1":{"status":1}}})",
		0600);
	// This record ties task 5 to repository 1 and target t1, so a request needs to name only the
	// task and the version.
	sb.file("/var/lib/backup/task/5.json", R"({"id":5,"name":"five","repo_id":1,"target_id":"t1","options":{}})",
		0600);
}

std::string list2(Sandbox &sb, const std::string &params)
{
	return request_line(sb, kRestore, 2, "list", params);
}

// The answer's restore task id, checked to be a restore task that exists.
std::string qcf_id_of(Sandbox &sb, const std::string &answer)
{
	const Json::Value v = parse_json(answer);
	// An error answer has no data member at the top, so the id comes out empty and the prefix
	// check below fails with the whole answer in its message.
	const std::string id = v["data"]["qcf_id"].asString();
	// rfind from position 0 can match only at the very start, which makes it a prefix test.
	EXPECT_EQ(id.rfind("confbkp_restore_", 0), 0u) << answer;
	EXPECT_TRUE(sb.exists("/var/lib/kyrtask/@administrators/" + id + ".json")) << answer;
	return id;
}

bool no_restore_task(Sandbox &sb)
{
	// grep -c ends with status 1 when it counts nothing, so the output is judged and not the
	// status. A missing folder lists nothing and also counts 0.
	const auto r = sb.run({"/bin/sh", "-c", "ls /var/lib/kyrtask/@administrators 2>/dev/null | grep -c restore"});
	return r.out == "0\n" || r.out.empty();
}

bool logged(Sandbox &sb, const std::string &text)
{
	for (const std::string &line : sb.syslog())
		if (line.find(text) != std::string::npos)
			return true;
	return false;
}

TEST(ConfigArchiveFetch, LocalImageToolGetsTheVolumeTargetAndVersion)
{
	Sandbox sb;
	// The remote_volume given here has to come back below as the value of --repo-volume.
	lay_repository(sb, "image_local", "image", R"({"remote_volume":"volume1"})");
	const ImageToolFakes tools = image_tool_fakes(sb, kRawBackup);
	const std::string out = list2(sb, R"({"task_id":5,"version_id":"v7"})");
	const std::string id = qcf_id_of(sb, out);
	// The id is new on each run, so it is read from the answer first and then put into the
	// expected line, which is compared whole.
	EXPECT_EQ(out, R"({"data":{"config_info_list":)" + std::string(kLegacyTree) + R"(,"qcf_id":")" + id +
			       "\"},\"success\":true}\n");
	const auto calls = tools.vexoimgbkp.calls();
	// The size is asserted, not just expected, because the next line reads calls[0].
	ASSERT_EQ(calls.size(), 1u);
	const std::vector<std::string> &a = calls[0].argv;
	ASSERT_EQ(a.size(), 10u);
	// Nine arguments are fixed; the tenth is a path with a random part and is checked by its
	// beginning and its end.
	EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 9),
		  (std::vector<std::string>{"/usr/vexo/bin/vexoimgbkp", "--restore-config", "--repo-volume", "volume1", "-t",
					    "t1", "-v", "v7", "--config-path"}));
	EXPECT_EQ(a[9].rfind("/tmp/BKP_TEMP_", 0), 0u) << a[9];
	// The 15 characters are the slash and the 14 of tempConfig.qcf. Cutting only 14 below
	// therefore leaves the folder with its closing slash.
	EXPECT_EQ(a[9].substr(a[9].size() - 15), "/tempConfig.qcf");
	// The temporary folder is gone; the task keeps its own copy.
	EXPECT_FALSE(sb.exists(a[9].substr(0, a[9].size() - 14)));
	// The local image repository uses vexoimgbkp alone; img_backup belongs to the remote one.
	EXPECT_TRUE(tools.img_backup.calls().empty());
	// With the task's id the archive is not fetched again.
	EXPECT_EQ(list2(sb, R"({"task_id":5,"qcf_id":")" + id + R"(","is_show_shared_folder":true})"),
		  R"({"data":{"config_info_list":[{"id":"user","text":"controlpanel:leaf_user","type":"info"},)"
		  R"({"id":"group","text":"controlpanel:leaf_group","type":"info"},)"
		  R"({"id":"share","text":"tree:leaf_sharefolder","type":"info"}],"qcf_id":")" +
			  id + "\"},\"success\":true}\n");
	// The count is still one, so the second list was answered from the copy the task keeps.
	EXPECT_EQ(tools.vexoimgbkp.calls().size(), 1u);
}

TEST(ConfigArchiveFetch, RemoteImageToolGetsTheOptionsAndTheDebugArgument)
{
	Sandbox sb;
	lay_repository(sb, "image_remote", "image", R"({"remote_volume":"volume1","remote_host":"nas2"})");
	const ImageToolFakes tools = image_tool_fakes(sb, kRawBackup);
	qcf_id_of(sb, list2(sb, R"({"task_id":5,"version_id":"v7"})"));
	// The debug setting is written between the two requests, so the first call has 11 arguments
	// and the second 12.
	sb.file("/etc/vexoinfo.conf", "img_backup_debug=\"yes\"\n");
	qcf_id_of(sb, list2(sb, R"({"task_id":5,"version_id":"v8"})"));
	const auto calls = tools.img_backup.calls();
	ASSERT_EQ(calls.size(), 2u);
	for (std::size_t i = 0; i < 2; ++i) {
		const std::vector<std::string> &a = calls[i].argv;
		ASSERT_EQ(a.size(), i == 0 ? 11u : 12u);
		EXPECT_EQ(a[0], "/usr/vexo/bin/img_backup");
		EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.begin() + 4),
			  (std::vector<std::string>{"-w", "overwrite", "-K"}));
		// Both sides are parsed, so the order of members does not matter. The tool gets the
		// repository's options with target_id added from the task.
		EXPECT_EQ(parse_json(a[4]), parse_json(R"({"remote_volume":"volume1","remote_host":"nas2","target_id":"t1"})"));
		EXPECT_EQ(std::vector<std::string>(a.begin() + 5, a.begin() + 8),
			  (std::vector<std::string>{"-c", "tempConfig.qcf", "-d"}));
		EXPECT_EQ(a[8].rfind("/tmp/BKP_TEMP_", 0), 0u);
		// The folder is passed with its closing slash and without the file name, which went
		// separately after -c.
		EXPECT_EQ(a[8].back(), '/');
		EXPECT_EQ(a[9], "-v");
		EXPECT_EQ(a[10], i == 0 ? "v7" : "v8");
	}
	// The debug argument comes last, so the positions checked in the loop are the same for both
	// calls.
	EXPECT_EQ(calls[1].argv[11], "--debug");
}

TEST(ConfigArchiveFetch, ToolStatusesGiveTheirCodesAndLeaveNoTask)
{
	Sandbox sb;
	lay_repository(sb, "image_remote", "image", R"({"remote_volume":"volume1","remote_host":"nas2"})");
	image_tool_fakes(sb, kRawBackup);
	const struct {
		const char *tool;
		int status;
		// Status 2 has a code of its own, 4425; the other failures tried here share the general
		// 4401.
		int code;
	} cases[] = {{"img_backup", 2, 4425}, {"img_backup", 1, 4401}, {"img_backup", 3, 4401}};
	for (const auto &c : cases) {
		// Replaces the working fake with one that ends with the row's status, so the same request
		// now fails in the tool.
		image_tool_fake(sb, c.tool, c.status);
		EXPECT_EQ(list2(sb, R"({"task_id":5,"version_id":"v7"})"), error_line(c.code)) << c.status;
		// A failed fetch must not leave a restore record behind, since its id was never given to
		// the caller.
		EXPECT_TRUE(no_restore_task(sb));
	}
	// The failure names every argument but the options, which hold the destination's secrets.
	EXPECT_TRUE(logged(sb, "restore config failed, ret = [3]"));
	// Position 4 is the argument after -K, the options JSON in the remote call above; position 10
	// is the version.
	EXPECT_TRUE(logged(sb, "argv[4]=[<options>]"));
	EXPECT_TRUE(logged(sb, "argv[10]=[v7]"));
	// nas2 occurs only in the repository's options, so finding it in the log would mean that they
	// had been printed.
	EXPECT_FALSE(logged(sb, "nas2"));

	// A local image repository without its volume's name runs no tool.
	Sandbox local;
	// The empty options object has no remote_volume, so the request ends with 4401 before a tool
	// is started.
	lay_repository(local, "image_local", "image", "{}");
	const ImageToolFakes tools = image_tool_fakes(local, kRawBackup);
	EXPECT_EQ(list2(local, R"({"task_id":5,"version_id":"v7"})"), error_line(4401));
	EXPECT_TRUE(tools.vexoimgbkp.calls().empty());
	// With the volume's name laid below, the tool does run, and its status 2 gives 4425 as it does
	// for the remote tool.
	image_tool_fake(local, "vexoimgbkp", 2);
	local.file("/var/lib/backup/repository/1.json",
		   R"({"id":1,"name":"R","transfer_type":"image_local","target_type":"image",)"
		   R"("options":{"remote_volume":"volume1"},"targets":{"t1":{"status":1}}})",
		   0600);
	EXPECT_EQ(list2(local, R"({"task_id":5,"version_id":"v7"})"), error_line(4425));
}

TEST(ConfigArchiveFetch, CloudTargetOfAnImageRepositoryGoesThroughTheMoveTool)
{
	Sandbox sb;
	// The transfer type is the same as in the local test; the target type cloud is what leads to
	// vexobkpmv instead.
	lay_repository(sb, "image_local", "cloud", R"({"bucket":"b1"})");
	const ImageToolFakes tools = image_tool_fakes(sb, kRawBackup);
	qcf_id_of(sb, list2(sb, R"({"task_id":5,"version_id":"v7"})"));
	const auto calls = tools.vexobkpmv.calls();
	ASSERT_EQ(calls.size(), 1u);
	const std::vector<std::string> &a = calls[0].argv;
	ASSERT_EQ(a.size(), 6u);
	EXPECT_EQ(a[1], "restoreCfg");
	// As with the remote image tool, target_id is added to the options, although the target also
	// follows as an argument of its own.
	EXPECT_EQ(parse_json(a[2]), parse_json(R"({"bucket":"b1","target_id":"t1"})"));
	EXPECT_EQ(a[3], "t1");
	EXPECT_EQ(a[4], "v7");
	EXPECT_EQ(a[5].substr(a[5].size() - 15), "/tempConfig.qcf");
	EXPECT_FALSE(sb.exists(a[5]));
	// Its failure leaves the caller's code.
	image_tool_fake(sb, "vexobkpmv", 2);
	// The same status 2 that means 4425 from the image tools gives only 4401 here.
	EXPECT_EQ(list2(sb, R"({"task_id":5,"version_id":"v7"})"), error_line(4401));
}

TEST(ConfigArchiveFetch, SingleVersionArchiveComesFromTheTargetsAppFolder)
{
	Sandbox sb;
	lay_repository(sb, "rsync", "single", R"({"remote_host":"nas2"})");
	// The path is made of the repository id, the target id and @app, and the version id is itself
	// the file's name.
	sb.file("/var/lib/backup/destination/1/t1/@app/2026.qcf", kRawBackup);
	const std::string id = qcf_id_of(sb, list2(sb, R"({"task_id":5,"version_id":"2026.qcf"})"));
	// The record carries the version confbkp_v1, the mark of a raw archive.
	EXPECT_EQ(sb.read("/var/lib/kyrtask/@administrators/" + id + ".json").find("confbkp_v1") != std::string::npos,
		  true);
	EXPECT_EQ(list2(sb, R"({"task_id":5,"version_id":"2025.qcf"})"), error_line(4401));
	// A version id is one name in the target's folder.
	sb.file("/var/lib/backup/destination/1/t1/x.qcf", kRawBackup);
	// From @app this id would lead to the x.qcf laid just above, so the refusal is due to the id's
	// form and not to a missing file.
	EXPECT_EQ(list2(sb, R"({"task_id":5,"version_id":"../x.qcf"})"), error_line(4401));
	EXPECT_EQ(list2(sb, R"({"task_id":9})"), error_line(4401));
}

// A restore task record as the engine leaves it.
void lay_task(Sandbox &sb, const std::string &id, const std::string &properties, int pid, bool finished)
{
	sb.dir("/var/lib/kyrtask", 0755).dir("/var/lib/kyrtask/@administrators", 0700);
	// properties is JSON text pasted in unquoted. The process id and the finished flag stand
	// beside it, not inside it.
	sb.file("/var/lib/kyrtask/@administrators/" + id + ".json",
		R"({"properties":)" + properties + R"(,"create_pid":)" + std::to_string(pid) +
			R"(,"finished":)" + (finished ? "true" : "false") + "}",
		0600);
}

std::string status(Sandbox &sb, const std::string &id)
{
	return request_line(sb, kRestore, 1, "status", R"({"task_id":")" + id + "\"}");
}

// The general failure answer of status, also given when the task has no record any more.
const std::string kNoDetail = R"({"error":{"code":4401,"data":{"detail_in_log":false}},"success":false})"
			      "\n";

TEST(ConfigRestoreStatus, ProgressWhileRunningThenRemovedOnceFinished)
{
	Sandbox sb;
	// Process 1 always runs; 4000000 stands for a process that has ended.
	const int live = 1, dead = 4000000;
	lay_task(sb, "r1", "{}", live, false);
	// A running task without properties is reported as initializing at 0 percent.
	EXPECT_EQ(status(sb, "r1"),
		  R"({"data":{"finish":false,"percentage":0,"status":"initializing"},"success":true})"
		  "\n");
	lay_task(sb, "r1",
		 R"({"status":"restoring_service","percentage":150.7,"total_service_count":3,"current_service_count":2,)"
		 R"("current_service":{"id":"ftp","text":"t:ftp"}})",
		 live, false);
	// The recorded 150.7 is answered as 100, so a caller never sees more than a full bar.
	EXPECT_EQ(status(sb, "r1"), R"({"data":{"current_service":{"id":"ftp","text":"t:ftp"},"current_service_count":2,)"
				    R"("finish":false,"percentage":100,"status":"restoring_service","total_service_count":3},)"
				    R"("success":true})"
				    "\n");
	lay_task(sb, "r1", R"({"status":"finish","percentage":100,"total_service_count":3,"current_service_count":3})",
		 dead, true);
	// A finished task is reported even though its process is gone, and current_service, absent
	// from the record, becomes null.
	EXPECT_EQ(status(sb, "r1"), R"({"data":{"current_service":null,"current_service_count":3,"finish":true,)"
				    R"("percentage":100,"status":"finish","total_service_count":3},"success":true})"
				    "\n");
	// The answer before removed the record, so the final result can be read once only.
	EXPECT_EQ(status(sb, "r1"), kNoDetail);
	// A restore whose process died is over.
	lay_task(sb, "r2", R"({"status":"initializing"})", dead, false);
	// Not finished and without a live process, the task gets the general failure, and its record
	// is removed too.
	EXPECT_EQ(status(sb, "r2"), kNoDetail);
	EXPECT_FALSE(sb.exists("/var/lib/kyrtask/@administrators/r2.json"));
	EXPECT_EQ(request_line(sb, kRestore, 1, "status", "{}"),
		  R"({"error":{"code":114,"data":{"detail_in_log":false}},"success":false})"
		  "\n");
}

TEST(ConfigRestoreStatus, ResultCodesOfAFailedRestore)
{
	Sandbox sb;
	const struct {
		const char *err;
		const char *answer;
	} cases[] = {
		{"2", R"({"error":{"code":4437,"data":{"detail_in_log":false}},"success":false})"},
		{"3", R"({"error":{"code":4438,"data":{"detail_in_log":true}},"success":false})"},
		{"4", R"({"error":{"code":4439,"data":{"detail_in_log":true,"failed_services":[{"id":"ftp","text":"t:ftp"}]}},"success":false})"},
		{"1", R"({"error":{"code":4401,"data":{"detail_in_log":false}},"success":false})"},
		{"\"x\"", R"({"error":{"code":4401,"data":{"detail_in_log":false}},"success":false})"},
	};
	for (const auto &c : cases) {
		// The flag laid is false for results 1 and 2 and true for 3 and 4; the text result "x"
		// gets false in the record below.
		const std::string detail = std::string(c.err) == "2" || std::string(c.err) == "1" ? "false" : "true";
		lay_task(sb, "r3",
			 std::string(R"({"status":"finish","err_code":)") + c.err + R"(,"detail_in_log":)" +
				 (std::string(c.err) == "\"x\"" ? "false" : detail) +
				 R"(,"failed_services":[{"id":"ftp","text":"t:ftp"}]})",
			 1, true);
		// Each record lists a failed service, but only result 4 hands the list on. A result that
		// is text counts as the general failure.
		EXPECT_EQ(status(sb, "r3"), std::string(c.answer) + "\n") << c.err;
		EXPECT_FALSE(sb.exists("/var/lib/kyrtask/@administrators/r3.json"));
	}
}

// What the rows' requests find: a finished configuration backup with its archive, a legacy
// restore task, an uploaded file, an archive on the system, and task 5 of a local image
// repository whose tool writes a legacy archive.
void lay_rows(Sandbox &sb)
{
	lay_repository(sb, "image_local", "image", R"({"remote_volume":"volume1"})");
	image_tool_fakes(sb, kRawBackup);
	sb.dir("/tmp/bkp1").file("/tmp/bkp1/tempConfig.qcf", kRawBackup, 0600);
	// The finished flag is set, so the dead process id does not make this backup count as broken
	// off.
	lay_task(sb, "confbkp_bkp_1", R"({"qcf_folder":"/tmp/bkp1/","qcf_path":"/tmp/bkp1/tempConfig.qcf"})", 4000000,
		 true);
	sb.dir("/tmp/r1", 0700);
	lay_task(sb, "confbkp_restore_1", R"({"root":"/tmp/r1","version":"confbkp_v1","untar_folder":"/tmp/r1"})",
		 4000000, false);
	sb.file("/tmp/webapi_upload/u/a.qcf", kRawBackup, 0600);
	sb.file("/tmp/up/raw.qcf", kRawBackup, 0600);
}

// Without the archive's name nothing is sent, and nothing is lost: archive and task stay for
// another try.
TEST(ConfigBackupDownload, AFailedNameLookupKeepsTheArchiveAndTheTask)
{
	Sandbox sb;
	sb.hostname(std::string(64, 'h')); // one byte past what the name lookup takes
	lay_rows(sb);
	EXPECT_EQ(request_line(sb, "VEXO.Backup.Config.Backup", 1, "download", R"({"task_id":"confbkp_bkp_1"})"),
		  error_line(4401));
	// The bytes are compared, not just the file's presence, so an emptied archive would be noticed
	// as well.
	EXPECT_EQ(sb.read("/tmp/bkp1/tempConfig.qcf"), kRawBackup);
	EXPECT_TRUE(sb.exists("/var/lib/kyrtask/@administrators/confbkp_bkp_1.json"));
	EXPECT_TRUE(logged(sb, "VEXOConfbkpExportFileNameGet() Failed."));
}

std::vector<HandlerRow> config_rows()
{
	const char kBackup[] = "VEXO.Backup.Config.Backup";
	const std::string qcf = R"("qcf_id":"confbkp_restore_1")";
	// The assignments after the table address rows by position, counted from 0: 3 is download, 4
	// upload, 5 the list by path and 7 delete. A row put in before them shifts these numbers.
	std::vector<HandlerRow> rows = {
		{kBackup, 1, "list", parse_json("{}")},
		{kBackup, 1, "start", parse_json("{}")},
		{kBackup, 1, "status", parse_json(R"({"task_id":"confbkp_bkp_1"})"), {}, {"task_id"}},
		{kBackup, 1, "download", parse_json(R"({"task_id":"confbkp_bkp_1"})"), {}, {"task_id"}},
		{kRestore, 1, "upload", parse_json(R"({"qcf_file_tmp":"/tmp/webapi_upload/u/a.qcf"})"), {}, {"qcf_file_tmp"}},
		{kRestore, 1, "list", parse_json(R"({"qcf_path":"/tmp/up/raw.qcf"})"), {}, {"qcf_path"}},
		{kRestore, 2, "list", parse_json(R"({"task_id":5,"version_id":"v7","is_show_shared_folder":true})")},
		{kRestore, 1, "delete", parse_json("{" + qcf + "}"), {}, {"qcf_id"}},
		{kRestore, 1, "list_conflict",
		 parse_json("{" + qcf + R"(,"category_or_service_ids":["user"],"types":["user"],"overwrite":true})"), {},
		 {"qcf_id"}},
		{kRestore, 1, "check", parse_json("{" + qcf + R"(,"category_or_service_ids":["user"],"overwrite":false})"),
		 {}, {"qcf_id"}},
		{kRestore, 1, "start", parse_json("{" + qcf + R"(,"category_or_service_ids":["user"]})"), {}, {"qcf_id"}},
		{kRestore, 1, "status", parse_json(R"({"task_id":"confbkp_restore_1"})"), {}, {"task_id"}},
	};
	// The download and the delete answer nothing of their own when there is nothing to do.
	rows[3].may_stay_silent = true;
	rows[7].may_stay_silent = true;
	// A path that is no uploaded file, or not absolute and plain, is refused.
	rows[4].codes[Bad::PathName] = 4401;
	rows[4].codes[Bad::Shell] = 4401;
	rows[5].codes[Bad::PathName] = 4401;
	rows[5].codes[Bad::Shell] = 4401;
	return rows;
}

// lay_rows goes along because requests use up their state: a status answer for a finished task,
// for example, removes its record.
HANDLER_ROWS_TEST(ConfigRows, config_rows, lay_rows);

} // namespace

} // namespace vexo::test::backupapi
