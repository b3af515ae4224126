// The handlers of the "VEXO.Backup" web APIs, one declaration each, by the source that holds it.
// Each is called by the framework with the request and the response of one call (see gtable.cpp);
// each has its row beside it (handler.h).
#pragma once

#include "handler.h"

// service.cpp
WEBAPI_DECLARE_HANDLER(NetworkBackupGet_v1)
WEBAPI_DECLARE_HANDLER(NetworkBackupSet_v1)
WEBAPI_DECLARE_HANDLER(ChronoBackupGet_v1)
WEBAPI_DECLARE_HANDLER(ChronoBackupSet_v1)
WEBAPI_DECLARE_HANDLER(VersionBackupGet_v1)
WEBAPI_DECLARE_HANDLER(VersionBackupSet_v1)

// task.cpp
WEBAPI_DECLARE_HANDLER(TaskList_v1)
WEBAPI_DECLARE_HANDLER(TaskDelete_v1)
WEBAPI_DECLARE_HANDLER(TaskBackup_v1)
WEBAPI_DECLARE_HANDLER(TaskRelink_v1)
WEBAPI_DECLARE_HANDLER(TaskCancel_v1)
WEBAPI_DECLARE_HANDLER(DataTaskCreate_v1)
WEBAPI_DECLARE_HANDLER(DataTaskSet_v1)
WEBAPI_DECLARE_HANDLER(DataTaskGet_v1)

// source.cpp
WEBAPI_DECLARE_HANDLER(SourceFolderList_v1)

// repository.cpp
WEBAPI_DECLARE_HANDLER(RepoList_v1)
WEBAPI_DECLARE_HANDLER(RepoDelete_v1)
WEBAPI_DECLARE_HANDLER(RepositoryCreate_v1)
WEBAPI_DECLARE_HANDLER(RepositoryGet_v1)
WEBAPI_DECLARE_HANDLER(RepositorySet_v1)
WEBAPI_DECLARE_HANDLER(RepositoryFind_v1)
WEBAPI_DECLARE_HANDLER(RepositoryPermissionCheck_v1)
WEBAPI_DECLARE_HANDLER(RepositoryPrivilegedUserList_v1)
WEBAPI_DECLARE_HANDLER(RepositoryPrivilegedUserAdd_v1)
WEBAPI_DECLARE_HANDLER(RepositoryPrivilegedUserDel_v1)

// target.cpp
WEBAPI_DECLARE_HANDLER(TargetCreate_v1)
WEBAPI_DECLARE_HANDLER(TargetSet_v1)
WEBAPI_DECLARE_HANDLER(TargetDelete_v1)
WEBAPI_DECLARE_HANDLER(TargetFind_v1)
WEBAPI_DECLARE_HANDLER(TargetGetCandidateDir_v1)
WEBAPI_DECLARE_HANDLER(TargetGetProperty_v1)
WEBAPI_DECLARE_HANDLER(TargetSpaceGet_v1)
WEBAPI_DECLARE_HANDLER(TargetGetOwner_v1)
WEBAPI_DECLARE_HANDLER(TargetSetOwner_v1)
WEBAPI_DECLARE_HANDLER(TargetPrivilegedUserList_v1)
WEBAPI_DECLARE_HANDLER(TargetPrivilegedUserAdd_v1)
WEBAPI_DECLARE_HANDLER(TargetPrivilegedUserDel_v1)

// version.cpp
WEBAPI_DECLARE_HANDLER(VersionList_v2)
WEBAPI_DECLARE_HANDLER(VersionCreate_v1)
WEBAPI_DECLARE_HANDLER(VersionDelete_v1)
WEBAPI_DECLARE_HANDLER(VersionListFolder_v1)
WEBAPI_DECLARE_HANDLER(VersionSummary_v1)

// restore.cpp
WEBAPI_DECLARE_HANDLER(Restore_v2)
WEBAPI_DECLARE_HANDLER(RestoreCancel_v1)
WEBAPI_DECLARE_HANDLER(RestoreStatus_v1)

// log.cpp
WEBAPI_DECLARE_HANDLER(LogList_v1)

// storage.cpp
WEBAPI_DECLARE_HANDLER(LocalVolumeList_v1)
WEBAPI_DECLARE_HANDLER(LocalShareList_v1)
WEBAPI_DECLARE_HANDLER(S3BucketList_v1)
WEBAPI_DECLARE_HANDLER(S3BucketCreate_v1)
WEBAPI_DECLARE_HANDLER(S3RegionList_v1)
WEBAPI_DECLARE_HANDLER(NetworkConnectList_v1)

// app.cpp
WEBAPI_DECLARE_HANDLER(AppGetIcon_v1)
WEBAPI_DECLARE_HANDLER(AppBkpList_v1)
WEBAPI_DECLARE_HANDLER(AppBkpList_v2)
WEBAPI_DECLARE_HANDLER(AppBkpMysqlCheck_v1)
WEBAPI_DECLARE_HANDLER(AppBackupSurveillanceCheck_v1)
WEBAPI_DECLARE_HANDLER(AppRestoreList_v1)
WEBAPI_DECLARE_HANDLER(AppRestoreList_v2)
WEBAPI_DECLARE_HANDLER(AppRestoreListInstall_v1)
WEBAPI_DECLARE_HANDLER(AppRestoreSurveillanceCheck_v1)

// config.cpp
WEBAPI_DECLARE_HANDLER(ConfigBackupList_v1)
WEBAPI_DECLARE_HANDLER(ConfigBackupStart_v1)
WEBAPI_DECLARE_HANDLER(ConfigBackupStatus_v1)
WEBAPI_DECLARE_HANDLER(ConfigBackupDownload_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreUpload_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreList_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreList_v2)
WEBAPI_DECLARE_HANDLER(ConfigRestoreDelete_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreListConflict_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreCheck_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreStart_v1)
WEBAPI_DECLARE_HANDLER(ConfigRestoreStatus_v1)

// server.cpp
WEBAPI_DECLARE_HANDLER(HostServerEnum_v1)

// share.cpp
WEBAPI_DECLARE_HANDLER(ShareRestoreList_v1)

// target_folder.cpp
WEBAPI_DECLARE_HANDLER(TargetFolderList_v1)
