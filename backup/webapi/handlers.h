// The handlers of the "VEXO.Backup" web APIs, one declaration each, by the source that holds it.
// Each is called by the framework with the request and the response of one call (see gtable.cpp).
#pragma once

#include "webapi/webapi.hpp"

// service.cpp
void NetworkBackupGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void NetworkBackupSet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ChronoBackupGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ChronoBackupSet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void VersionBackupGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void VersionBackupSet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// task.cpp
void TaskList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TaskDelete_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TaskBackup_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TaskRelink_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TaskCancel_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void DataTaskCreate_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void DataTaskSet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void DataTaskGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// source.cpp
void SourceFolderList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// repository.cpp
void RepoList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepoDelete_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryCreate_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositorySet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryFind_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryPermissionCheck_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryPrivilegedUserList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryPrivilegedUserAdd_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RepositoryPrivilegedUserDel_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// target.cpp
void TargetCreate_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetSet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetDelete_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetFind_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetGetCandidateDir_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetGetProperty_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetSpaceGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetGetOwner_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetSetOwner_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetPrivilegedUserList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetPrivilegedUserAdd_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void TargetPrivilegedUserDel_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// version.cpp
void VersionList_v2(VEXO::APIRequest *request, VEXO::APIResponse *response);
void VersionCreate_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void VersionDelete_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void VersionListFolder_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void VersionSummary_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// restore.cpp
void Restore_v2(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RestoreCancel_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void RestoreStatus_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// log.cpp
void LogList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// storage.cpp
void LocalVolumeList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void LocalShareList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void S3BucketList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void S3BucketCreate_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void S3RegionList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void NetworkConnectList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// app.cpp
void AppGetIcon_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppBkpList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppBkpList_v2(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppBkpMysqlCheck_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppBackupSurveillanceCheck_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppRestoreList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppRestoreList_v2(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppRestoreListInstall_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void AppRestoreSurveillanceCheck_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// config.cpp
void ConfigBackupList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigBackupStart_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigBackupStatus_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigBackupDownload_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreUpload_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreList_v2(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreDelete_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreListConflict_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreCheck_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreStart_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
void ConfigRestoreStatus_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// server.cpp
void HostServerEnum_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// share.cpp
void ShareRestoreList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

// target_folder.cpp
void TargetFolderList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);
