// The dispatch table as the module must hold it: API name after "VEXO.Backup.", version, method,
// handler, the parameters the handler requires and whether it refuses demo mode.
#pragma once

#include <string>
#include <vector>

namespace vexo::test::backupapi {

struct ApiRow {
	std::string api;
	int version;
	std::string method;
	std::string handler;
	std::vector<std::string> required;
	bool refuses_demo;
};

inline const std::vector<ApiRow> &api_rows()
{
	static const std::vector<ApiRow> rows = {
		{"Service.NetworkBackup", 1, "get", "NetworkBackupGet_v1", {}, false},
		{"Service.NetworkBackup", 1, "set", "NetworkBackupSet_v1", {}, true},
		{"Service.ChronoBackup", 1, "get", "ChronoBackupGet_v1", {}, false},
		{"Service.ChronoBackup", 1, "set", "ChronoBackupSet_v1", {}, true},
		{"Service.VersionBackup", 1, "get", "VersionBackupGet_v1", {}, false},
		{"Service.VersionBackup", 1, "set", "VersionBackupSet_v1", {}, true},
		{"Task", 1, "list", "TaskList_v1", {}, false},
		{"Task", 1, "delete", "TaskDelete_v1", {"task_id_list"}, true},
		{"Task", 1, "backup", "TaskBackup_v1", {"task_id"}, true},
		{"Task", 1, "relink", "TaskRelink_v1", {"repo_id", "target_id"}, true},
		{"Task", 1, "cancel", "TaskCancel_v1", {"task_id"}, true},
		{"Task.Data", 1, "create", "DataTaskCreate_v1", {"name", "repo_id"}, true},
		{"Task.Data", 1, "set", "DataTaskSet_v1", {"task_id"}, true},
		{"Task.Data", 1, "get", "DataTaskGet_v1", {"task_id"}, false},
		{"Source.Folder", 1, "list", "SourceFolderList_v1", {"node"}, false},
		{"Repository", 1, "list", "RepoList_v1", {}, false},
		{"Repository", 1, "delete", "RepoDelete_v1", {"repo_id_list"}, true},
		{"Repository", 1, "create", "RepositoryCreate_v1", {"transfer_type", "target_type"}, true},
		{"Repository", 1, "get", "RepositoryGet_v1", {}, false},
		{"Repository", 1, "set", "RepositorySet_v1", {"repo_id"}, true},
		{"Repository", 1, "find", "RepositoryFind_v1", {"connect_list"}, true},
		{"Repository", 1, "check_permission", "RepositoryPermissionCheck_v1", {"repo_id", "repo_action"}, false},
		{"Repository.PrivilegedUser", 1, "list", "RepositoryPrivilegedUserList_v1", {"repo_id", "privileged_user", "type"}, false},
		{"Repository.PrivilegedUser", 1, "add", "RepositoryPrivilegedUserAdd_v1", {"repo_id", "user_id"}, false},
		{"Repository.PrivilegedUser", 1, "delete", "RepositoryPrivilegedUserDel_v1", {"repo_id", "user_list"}, false},
		{"Target", 1, "create", "TargetCreate_v1", {"repo_id", "name", "source"}, true},
		{"Target", 1, "set", "TargetSet_v1", {"repo_id", "target_id"}, true},
		{"Target", 1, "delete", "TargetDelete_v1", {"repo_id", "target_id"}, true},
		{"Target", 1, "find", "TargetFind_v1", {"transfer_type", "target_type"}, true},
		{"Target", 1, "get_candidate_dir", "TargetGetCandidateDir_v1", {}, false},
		{"Target", 1, "get_property", "TargetGetProperty_v1", {"repo_id", "target_id"}, false},
		{"Target", 1, "get_space", "TargetSpaceGet_v1", {"repo_id", "target_id"}, false},
		{"Target.Owner", 1, "get", "TargetGetOwner_v1", {"repo_id", "target_id"}, false},
		{"Target.Owner", 1, "set", "TargetSetOwner_v1", {"repo_id", "target_id", "owner_id"}, false},
		{"Target.PrivilegedUser", 1, "list", "TargetPrivilegedUserList_v1", {"repo_id", "privileged_user", "type", "target_id"}, false},
		{"Target.PrivilegedUser", 1, "add", "TargetPrivilegedUserAdd_v1", {"repo_id", "user_id", "target_id"}, false},
		{"Target.PrivilegedUser", 1, "delete", "TargetPrivilegedUserDel_v1", {"repo_id", "user_list", "target_id"}, false},
		{"Version", 2, "list", "VersionList_v2", {}, false},
		{"Version", 1, "create", "VersionCreate_v1", {"repo_id", "target_id", "name"}, false},
		{"Version", 1, "delete", "VersionDelete_v1", {"repo_id", "target_id", "version_id_list"}, true},
		{"Version", 1, "list_folder", "VersionListFolder_v1", {"version_id", "path", "offset", "limit"}, false},
		{"Version", 1, "summary", "VersionSummary_v1", {"target_id"}, false},
		{"Restore", 2, "restore", "Restore_v2", {}, true},
		{"Restore", 1, "cancel", "RestoreCancel_v1", {}, true},
		{"Restore", 1, "status", "RestoreStatus_v1", {}, false},
		{"Log", 1, "list", "LogList_v1", {"offset", "limit"}, false},
		{"Storage.Volume.Local", 1, "list", "LocalVolumeList_v1", {}, false},
		{"Storage.Share.Local", 1, "list", "LocalShareList_v1", {}, false},
		{"Storage.S3.Bucket", 1, "list", "S3BucketList_v1", {"key", "secret"}, false},
		{"Storage.S3.Bucket", 1, "create", "S3BucketCreate_v1", {"key", "secret", "transfer_type", "bucket"}, true},
		{"Storage.S3.Region", 1, "list", "S3RegionList_v1", {}, false},
		{"Storage.Connect.Network", 1, "list", "NetworkConnectList_v1", {"dest", "account", "pwd", "connect_list"}, false},
		{"App", 1, "get_icon", "AppGetIcon_v1", {}, false},
		{"App.Backup", 1, "list", "AppBkpList_v1", {}, false},
		{"App.Backup", 2, "list", "AppBkpList_v2", {}, false},
		{"App.Backup", 1, "mysql_check", "AppBkpMysqlCheck_v1", {}, false},
		{"App.Backup", 1, "surveillance_check", "AppBackupSurveillanceCheck_v1", {}, false},
		{"App.Restore", 1, "list", "AppRestoreList_v1", {}, false},
		{"App.Restore", 2, "list", "AppRestoreList_v2", {}, false},
		{"App.Restore", 1, "list_install", "AppRestoreListInstall_v1", {}, false},
		{"App.Restore", 1, "mysql_check", "AppBkpMysqlCheck_v1", {}, false},
		{"App.Restore", 1, "surveillance_check", "AppRestoreSurveillanceCheck_v1", {}, false},
		{"Config.Backup", 1, "list", "ConfigBackupList_v1", {}, false},
		{"Config.Backup", 1, "start", "ConfigBackupStart_v1", {}, false},
		{"Config.Backup", 1, "status", "ConfigBackupStatus_v1", {}, false},
		{"Config.Backup", 1, "download", "ConfigBackupDownload_v1", {}, false},
		{"Config.Restore", 1, "upload", "ConfigRestoreUpload_v1", {}, false},
		{"Config.Restore", 1, "list", "ConfigRestoreList_v1", {}, false},
		{"Config.Restore", 2, "list", "ConfigRestoreList_v2", {}, false},
		{"Config.Restore", 1, "delete", "ConfigRestoreDelete_v1", {}, false},
		{"Config.Restore", 1, "list_conflict", "ConfigRestoreListConflict_v1", {}, false},
		{"Config.Restore", 1, "check", "ConfigRestoreCheck_v1", {}, false},
		{"Config.Restore", 1, "start", "ConfigRestoreStart_v1", {}, true},
		{"Config.Restore", 1, "status", "ConfigRestoreStatus_v1", {}, false},
		{"Server", 1, "list", "HostServerEnum_v1", {}, true},
		{"Share.Restore", 1, "list", "ShareRestoreList_v1", {}, false},
		{"Target.Folder", 1, "list", "TargetFolderList_v1", {}, false},
	};
	return rows;
}

} // namespace vexo::test::backupapi
