// The dispatch table of the "VEXO.Backup" web APIs. The framework sends a request to the handler
// of the row whose API name, version and method equal the request's. The rows are grouped by
// API; within an API a version-2 row follows the version-1 row of the same method, except that
// "Version" and "Restore" carry theirs first. One handler may serve several rows (both
// "mysql_check" rows). The table is built at link time and never changes.
#include "gtable.h"

#include <cstddef>

#include "handler_table.h"
#include "handlers.h"

// The framework reads a row as four machine words.
static_assert(sizeof(WEBAPI_ENTRY) == 4 * sizeof(void *));
// The size check alone would still pass if two members changed places. These offsets fix the
// version, method and handler as the second, third and fourth word, which leaves the first for the
// API name. The row initialisers below are positional and rely on the same order.
static_assert(offsetof(WEBAPI_ENTRY, version) == sizeof(void *));
static_assert(offsetof(WEBAPI_ENTRY, szMethod) == 2 * sizeof(void *));
static_assert(offsetof(WEBAPI_ENTRY, handler) == 3 * sizeof(void *));

// Every row in table order: API name after "VEXO.Backup.", version, method, handler.
#define WEBAPI_ROWS(ROW) \
	ROW("Service.NetworkBackup", 1, "get", NetworkBackupGet_v1) \
	ROW("Service.NetworkBackup", 1, "set", NetworkBackupSet_v1) \
	ROW("Service.ChronoBackup", 1, "get", ChronoBackupGet_v1) \
	ROW("Service.ChronoBackup", 1, "set", ChronoBackupSet_v1) \
	ROW("Service.VersionBackup", 1, "get", VersionBackupGet_v1) \
	ROW("Service.VersionBackup", 1, "set", VersionBackupSet_v1) \
	ROW("Task", 1, "list", TaskList_v1) \
	ROW("Task", 1, "delete", TaskDelete_v1) \
	ROW("Task", 1, "backup", TaskBackup_v1) \
	ROW("Task", 1, "relink", TaskRelink_v1) \
	ROW("Task", 1, "cancel", TaskCancel_v1) \
	ROW("Task.Data", 1, "create", DataTaskCreate_v1) \
	ROW("Task.Data", 1, "set", DataTaskSet_v1) \
	ROW("Task.Data", 1, "get", DataTaskGet_v1) \
	ROW("Source.Folder", 1, "list", SourceFolderList_v1) \
	ROW("Repository", 1, "list", RepoList_v1) \
	ROW("Repository", 1, "delete", RepoDelete_v1) \
	ROW("Repository", 1, "create", RepositoryCreate_v1) \
	ROW("Repository", 1, "get", RepositoryGet_v1) \
	ROW("Repository", 1, "set", RepositorySet_v1) \
	ROW("Repository", 1, "find", RepositoryFind_v1) \
	ROW("Repository", 1, "check_permission", RepositoryPermissionCheck_v1) \
	ROW("Repository.PrivilegedUser", 1, "list", RepositoryPrivilegedUserList_v1) \
	ROW("Repository.PrivilegedUser", 1, "add", RepositoryPrivilegedUserAdd_v1) \
	ROW("Repository.PrivilegedUser", 1, "delete", RepositoryPrivilegedUserDel_v1) \
	ROW("Target", 1, "create", TargetCreate_v1) \
	ROW("Target", 1, "set", TargetSet_v1) \
	ROW("Target", 1, "delete", TargetDelete_v1) \
	ROW("Target", 1, "find", TargetFind_v1) \
	ROW("Target", 1, "get_candidate_dir", TargetGetCandidateDir_v1) \
	ROW("Target", 1, "get_property", TargetGetProperty_v1) \
	ROW("Target", 1, "get_space", TargetSpaceGet_v1) \
	ROW("Target.Owner", 1, "get", TargetGetOwner_v1) \
	ROW("Target.Owner", 1, "set", TargetSetOwner_v1) \
	ROW("Target.PrivilegedUser", 1, "list", TargetPrivilegedUserList_v1) \
	ROW("Target.PrivilegedUser", 1, "add", TargetPrivilegedUserAdd_v1) \
	ROW("Target.PrivilegedUser", 1, "delete", TargetPrivilegedUserDel_v1) \
	ROW("Version", 2, "list", VersionList_v2) \
	ROW("Version", 1, "create", VersionCreate_v1) \
	ROW("Version", 1, "delete", VersionDelete_v1) \
	ROW("Version", 1, "list_folder", VersionListFolder_v1) \
	ROW("Version", 1, "summary", VersionSummary_v1) \
	ROW("Restore", 2, "restore", Restore_v2) \
	ROW("Restore", 1, "cancel", RestoreCancel_v1) \
	ROW("Restore", 1, "status", RestoreStatus_v1) \
	ROW("Log", 1, "list", LogList_v1) \
	ROW("Storage.Volume.Local", 1, "list", LocalVolumeList_v1) \
	ROW("Storage.Share.Local", 1, "list", LocalShareList_v1) \
	ROW("Storage.S3.Bucket", 1, "list", S3BucketList_v1) \
	ROW("Storage.S3.Bucket", 1, "create", S3BucketCreate_v1) \
	ROW("Storage.S3.Region", 1, "list", S3RegionList_v1) \
	ROW("Storage.Connect.Network", 1, "list", NetworkConnectList_v1) \
	ROW("App", 1, "get_icon", AppGetIcon_v1) \
	ROW("App.Backup", 1, "list", AppBkpList_v1) \
	ROW("App.Backup", 2, "list", AppBkpList_v2) \
	ROW("App.Backup", 1, "mysql_check", AppBkpMysqlCheck_v1) \
	ROW("App.Backup", 1, "surveillance_check", AppBackupSurveillanceCheck_v1) \
	ROW("App.Restore", 1, "list", AppRestoreList_v1) \
	ROW("App.Restore", 2, "list", AppRestoreList_v2) \
	ROW("App.Restore", 1, "list_install", AppRestoreListInstall_v1) \
	ROW("App.Restore", 1, "mysql_check", AppBkpMysqlCheck_v1) \
	ROW("App.Restore", 1, "surveillance_check", AppRestoreSurveillanceCheck_v1) \
	ROW("Config.Backup", 1, "list", ConfigBackupList_v1) \
	ROW("Config.Backup", 1, "start", ConfigBackupStart_v1) \
	ROW("Config.Backup", 1, "status", ConfigBackupStatus_v1) \
	ROW("Config.Backup", 1, "download", ConfigBackupDownload_v1) \
	ROW("Config.Restore", 1, "upload", ConfigRestoreUpload_v1) \
	ROW("Config.Restore", 1, "list", ConfigRestoreList_v1) \
	ROW("Config.Restore", 2, "list", ConfigRestoreList_v2) \
	ROW("Config.Restore", 1, "delete", ConfigRestoreDelete_v1) \
	ROW("Config.Restore", 1, "list_conflict", ConfigRestoreListConflict_v1) \
	ROW("Config.Restore", 1, "check", ConfigRestoreCheck_v1) \
	ROW("Config.Restore", 1, "start", ConfigRestoreStart_v1) \
	ROW("Config.Restore", 1, "status", ConfigRestoreStatus_v1) \
	ROW("Server", 1, "list", HostServerEnum_v1) \
	ROW("Share.Restore", 1, "list", ShareRestoreList_v1) \
	ROW("Target.Folder", 1, "list", TargetFolderList_v1)

// Drops the arguments and leaves +1 for each row, so the whole list expands to 0 +1 +1 ..., a
// constant the compiler can compare.
#define WEBAPI_ONE_ROW(api, version, method, handler) +1
// The list has 77 rows, so kWebApiRows has to be 78. Adding or removing a row means changing that
// constant with it. Without this check, a constant too large would compile and quietly fill the
// tail of both tables with zero rows.
static_assert(0 WEBAPI_ROWS(WEBAPI_ONE_ROW) == kWebApiRows - 1, "the list fills the table up to its all-zero row");

// Adjacent string literals join, so "Task" becomes "VEXO.Backup.Task"; the api argument must
// therefore be a literal, not a variable. The comma at the end of each expansion separates the
// rows and lets the closing zero row follow the list directly.
#define WEBAPI_ENTRY_OF(api, version, method, handler) {"VEXO.Backup." api, version, method, handler},
// The closing row has a null API name. GetAPITable hands out a bare pointer with no count, so this
// row is what marks the end for a reader that walks the table. A const array in C++ would by
// default be local to its source file; extern "C" gives it external linkage and an unmangled name.
extern "C" const WEBAPI_ENTRY gTable[kWebApiRows] = {
	WEBAPI_ROWS(WEBAPI_ENTRY_OF){nullptr, 0, nullptr, nullptr},
};

// Turns the handler's name into text and takes the address of the object with the same name in
// webapi_policy. A handler listed above without a policy of that name does not compile, so a new
// row needs both.
#define WEBAPI_HANDLER_ROW_OF(api, version, method, handler) \
	{"VEXO.Backup." api, version, method, #handler, &webapi_policy::handler},
// Comes from the same list as gTable, so index i means the same request in both: row 0 is "get" of
// "VEXO.Backup.Service.NetworkBackup" in each. There is no closing zero row here, so a loop must
// stop at kWebApiRows - 1 and not look for a null name. Rows that share a handler, such as the two
// "mysql_check" rows, also share one policy object.
const WebApiHandlerRow kWebApiHandlerRows[kWebApiRows - 1] = {WEBAPI_ROWS(WEBAPI_HANDLER_ROW_OF)};

// Returns the static table itself, not a copy: the caller frees nothing, and the pointer holds
// only while this module stays loaded. The C linkage keeps the function's name plain, so it can be
// looked up by that name at run time.
extern "C" const WEBAPI_ENTRY *GetAPITable(void)
{
	return gTable;
}
