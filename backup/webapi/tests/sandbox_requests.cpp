// Requests through the framework's host to the module: each row reaches its handler, which
// checks its required parameters first and demo mode next, and requests that only nearly match
// a row reach none.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "api_rows.hpp"
#include "request_fixture.hpp"

namespace vexo::test::backupapi {

namespace {

// Carries no error code, so a refusal from a handler can never be taken for a request that matched
// no row.
const std::string kNoRow = "{\"no_row\":true,\"success\":false}\n";

// Handlers that do their work; their own tests follow what they answer past the checks.
bool built(const std::string &handler)
{
	// Names must match the row table exactly, version suffix included. A handler not listed here
	// is expected to answer 103 once its checks pass, so one that starts doing its work has to be
	// added or the test below fails.
	static const std::set<std::string> names = {"NetworkBackupGet_v1", "NetworkBackupSet_v1", "ChronoBackupGet_v1",
						    "ChronoBackupSet_v1",  "VersionBackupGet_v1", "VersionBackupSet_v1",
						    "LogList_v1", "TaskList_v1", "TaskDelete_v1", "TaskBackup_v1",
						    "TaskCancel_v1", "DataTaskCreate_v1", "DataTaskSet_v1",
						    "DataTaskGet_v1", "VersionList_v2", "VersionCreate_v1",
						    "VersionDelete_v1", "VersionListFolder_v1", "VersionSummary_v1",
						    "RepoList_v1", "RepoDelete_v1", "RepositoryCreate_v1",
						    "RepositoryGet_v1", "RepositorySet_v1", "RepositoryFind_v1",
						    "RepositoryPermissionCheck_v1", "RepositoryPrivilegedUserList_v1",
						    "RepositoryPrivilegedUserAdd_v1", "RepositoryPrivilegedUserDel_v1",
						    "ConfigBackupList_v1", "ConfigBackupStart_v1", "ConfigBackupStatus_v1",
						    "ConfigBackupDownload_v1", "ConfigRestoreUpload_v1", "ConfigRestoreList_v1",
						    "ConfigRestoreList_v2", "ConfigRestoreDelete_v1", "ConfigRestoreListConflict_v1",
						    "ConfigRestoreCheck_v1", "ConfigRestoreStart_v1", "ConfigRestoreStatus_v1",
						    "Restore_v2", "RestoreCancel_v1", "RestoreStatus_v1",
						    "TargetCreate_v1", "TargetSet_v1", "TargetDelete_v1", "TargetFind_v1",
						    "TargetGetCandidateDir_v1", "TargetGetProperty_v1", "TargetSpaceGet_v1",
						    "TargetGetOwner_v1", "TargetSetOwner_v1", "TargetPrivilegedUserList_v1",
						    "TargetPrivilegedUserAdd_v1", "TargetPrivilegedUserDel_v1",
						    "LocalVolumeList_v1", "LocalShareList_v1", "S3BucketList_v1",
						    "S3BucketCreate_v1", "S3RegionList_v1", "NetworkConnectList_v1",
						    "AppGetIcon_v1", "AppBkpList_v1", "AppBkpList_v2", "AppBkpMysqlCheck_v1",
						    "AppBackupSurveillanceCheck_v1", "AppRestoreList_v1", "AppRestoreList_v2",
						    "AppRestoreListInstall_v1", "AppRestoreSurveillanceCheck_v1",
						    "SourceFolderList_v1", "HostServerEnum_v1", "TargetFolderList_v1",
						    "ShareRestoreList_v1"};
	return names.count(handler) != 0;
}

// Not built yet, a handler answers 103 once its checks pass.
TEST(BackupApiRequests, EveryRowChecksItsParametersThenDemoMode)
{
	for (const ApiRow &row : api_rows()) {
		// The table holds names without the common prefix: "Task" there is requested as
		// "VEXO.Backup.Task".
		const std::string api = "VEXO.Backup." + row.api, version = std::to_string(row.version);
		const std::string where = api + " " + version + " " + row.method;
		// Two bodies per row. For required names a and b, the first is {"a":"","b":""} and the
		// second {"a":1}; with a single required name the second is {}. Leaving out only the last
		// name shows that the check goes through the whole list.
		std::string all = "{", all_but_last = "{";
		for (std::size_t i = 0; i < row.required.size(); ++i) {
			// The inner parentheses are needed: without them the comma and the opening quote, two
			// character pointers, would be added first, which does not compile.
			all += (i ? "," : "") + ("\"" + row.required[i] + "\":\"\"");
			if (i + 1 < row.required.size())
				all_but_last += (i ? "," : "") + ("\"" + row.required[i] + "\":1");
		}
		all += "}";
		all_but_last += "}";
		const bool needs = !row.required.empty();
		if (built(row.handler)) {
			if (needs) {
				// Sent in demo mode on purpose: the missing parameters must win over the demo
				// refusal.
				EXPECT_EQ(serve({api, version, row.method}, true), error(4400)) << where;
				EXPECT_EQ(serve({api, version, row.method, all_but_last}), error(4400)) << where;
			}
			// The complete body is sent to a working handler in demo mode only, where the refusal
			// comes before any work. What it does with empty values outside demo mode is not
			// checked here.
			if (row.refuses_demo) {
				EXPECT_EQ(serve({api, version, row.method, all}, true), error(116)) << where;
			}
			// a name the library builds a path from is one path component
			for (const std::string &name : row.path_names) {
				// Every required parameter is present, so 4400 can only come from a value. The
				// name under test is set last to replace its empty text, or to add it where it is
				// not a required one.
				Json::Value params(Json::objectValue);
				for (const std::string &r : row.required)
					params[r] = "";
				params[name] = "../x";
				Json::StreamWriterBuilder writer;
				writer["indentation"] = "";
				EXPECT_EQ(serve({api, version, row.method, Json::writeString(writer, params)}), error(4400))
					<< where << " " << name;
			}
			// The checks below expect 103, which a working handler does not give.
			continue;
		}
		// With nothing sent, the first check that applies decides: required parameters give 4400,
		// otherwise a row closed to demo mode gives 116, otherwise the call gets through to 103.
		EXPECT_EQ(serve({api, version, row.method}, true), error(needs ? 4400 : row.refuses_demo ? 116 : 103))
			<< where;
		EXPECT_EQ(serve({api, version, row.method, all}, true), error(row.refuses_demo ? 116 : 103)) << where;
		if (needs) {
			EXPECT_EQ(serve({api, version, row.method, all_but_last}), error(4400)) << where;
		}
		// The same body outside demo mode passes both checks, also on rows that refuse demo mode.
		EXPECT_EQ(serve({api, version, row.method, all}), error(103)) << where;
	}
}

TEST(BackupApiRequests, TheParameterCheckComesBeforeDemoMode)
{
	// Spelled out by hand, so the order of the checks stays pinned even if the row table is wrong.
	EXPECT_EQ(serve({"VEXO.Backup.Task", "1", "backup"}, true), error(4400));
	EXPECT_EQ(serve({"VEXO.Backup.Task", "1", "backup", R"({"task_id":7})"}, true), error(116));
	// The server list has no required parameters: demo mode is its first check.
	EXPECT_EQ(serve({"VEXO.Backup.Server", "1", "list"}, true), error(116));
}

TEST(BackupApiRequests, NearMissesReachNoHandler)
{
	// Each request is one step away from a real row: a version the method does not have, a
	// different letter case, a trailing space or dot, or the prefix left out. Matching must be
	// exact, with no trimming and no falling back to another version.
	for (const std::vector<std::string> &request : std::vector<std::vector<std::string>>{
		     {"VEXO.Backup.Config.Restore", "3", "list"},
		     {"VEXO.Backup.Version", "1", "list"},
		     {"VEXO.Backup.Restore", "1", "restore"},
		     {"VEXO.Backup.task", "1", "list"},
		     {"VEXO.Backup.Task", "1", "List"},
		     {"VEXO.Backup.Task", "1", "list "},
		     {"VEXO.Backup.Task ", "1", "list"},
		     {"Task", "1", "list"},
		     {"VEXO.Backup.Task.", "1", "list"},
	     })
		EXPECT_EQ(serve(request), kNoRow) << request[0] << " " << request[1] << " '" << request[2] << "'";
}

} // namespace

} // namespace vexo::test::backupapi
