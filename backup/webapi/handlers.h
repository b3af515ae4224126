// The handlers of the "VEXO.Backup" web APIs, one declaration each, by the source that holds it.
// Each is called by the framework with the request and the response of one call (see gtable.cpp);
// each has its row beside it (handler.h).
#pragma once

#include "handler.h"

// service.cpp
WEBAPI_HANDLER_DECL(NetworkBackupGet_v1)
WEBAPI_HANDLER_DECL(NetworkBackupSet_v1)
WEBAPI_HANDLER_DECL(ChronoBackupGet_v1)
WEBAPI_HANDLER_DECL(ChronoBackupSet_v1)
WEBAPI_HANDLER_DECL(VersionBackupGet_v1)
WEBAPI_HANDLER_DECL(VersionBackupSet_v1)

// task.cpp
WEBAPI_HANDLER_DECL(TaskList_v1)
WEBAPI_HANDLER_DECL(TaskDelete_v1)
WEBAPI_HANDLER_DECL(TaskBackup_v1)
WEBAPI_HANDLER_DECL(TaskRelink_v1)
WEBAPI_HANDLER_DECL(TaskCancel_v1)
WEBAPI_HANDLER_DECL(DataTaskCreate_v1)
WEBAPI_HANDLER_DECL(DataTaskSet_v1)
WEBAPI_HANDLER_DECL(DataTaskGet_v1)

// source.cpp
WEBAPI_HANDLER_DECL(SourceFolderList_v1)

// repository.cpp
WEBAPI_HANDLER_DECL(RepoList_v1)
WEBAPI_HANDLER_DECL(RepoDelete_v1)
WEBAPI_HANDLER_DECL(RepositoryCreate_v1)
WEBAPI_HANDLER_DECL(RepositoryGet_v1)
WEBAPI_HANDLER_DECL(RepositorySet_v1)
WEBAPI_HANDLER_DECL(RepositoryFind_v1)
WEBAPI_HANDLER_DECL(RepositoryPermissionCheck_v1)
WEBAPI_HANDLER_DECL(RepositoryPrivilegedUserList_v1)
WEBAPI_HANDLER_DECL(RepositoryPrivilegedUserAdd_v1)
WEBAPI_HANDLER_DECL(RepositoryPrivilegedUserDel_v1)

// target.cpp
WEBAPI_HANDLER_DECL(TargetCreate_v1)
WEBAPI_HANDLER_DECL(TargetSet_v1)
WEBAPI_HANDLER_DECL(TargetDelete_v1)
WEBAPI_HANDLER_DECL(TargetFind_v1)
WEBAPI_HANDLER_DECL(TargetGetCandidateDir_v1)
WEBAPI_HANDLER_DECL(TargetGetProperty_v1)
WEBAPI_HANDLER_DECL(TargetSpaceGet_v1)
WEBAPI_HANDLER_DECL(TargetGetOwner_v1)
WEBAPI_HANDLER_DECL(TargetSetOwner_v1)
WEBAPI_HANDLER_DECL(TargetPrivilegedUserList_v1)
WEBAPI_HANDLER_DECL(TargetPrivilegedUserAdd_v1)
WEBAPI_HANDLER_DECL(TargetPrivilegedUserDel_v1)

// version.cpp
WEBAPI_HANDLER_DECL(VersionList_v2)
WEBAPI_HANDLER_DECL(VersionCreate_v1)
WEBAPI_HANDLER_DECL(VersionDelete_v1)
WEBAPI_HANDLER_DECL(VersionListFolder_v1)
WEBAPI_HANDLER_DECL(VersionSummary_v1)

// restore.cpp
WEBAPI_HANDLER_DECL(Restore_v2)
WEBAPI_HANDLER_DECL(RestoreCancel_v1)
WEBAPI_HANDLER_DECL(RestoreStatus_v1)

// log.cpp
WEBAPI_HANDLER_DECL(LogList_v1)

// storage.cpp
WEBAPI_HANDLER_DECL(LocalVolumeList_v1)
WEBAPI_HANDLER_DECL(LocalShareList_v1)
WEBAPI_HANDLER_DECL(S3BucketList_v1)
WEBAPI_HANDLER_DECL(S3BucketCreate_v1)
WEBAPI_HANDLER_DECL(S3RegionList_v1)
WEBAPI_HANDLER_DECL(NetworkConnectList_v1)

// app.cpp
WEBAPI_HANDLER_DECL(AppGetIcon_v1)
WEBAPI_HANDLER_DECL(AppBkpList_v1)
WEBAPI_HANDLER_DECL(AppBkpList_v2)
WEBAPI_HANDLER_DECL(AppBkpMysqlCheck_v1)
WEBAPI_HANDLER_DECL(AppBackupSurveillanceCheck_v1)
WEBAPI_HANDLER_DECL(AppRestoreList_v1)
WEBAPI_HANDLER_DECL(AppRestoreList_v2)
WEBAPI_HANDLER_DECL(AppRestoreListInstall_v1)
WEBAPI_HANDLER_DECL(AppRestoreSurveillanceCheck_v1)

// config.cpp
WEBAPI_HANDLER_DECL(ConfigBackupList_v1)
WEBAPI_HANDLER_DECL(ConfigBackupStart_v1)
WEBAPI_HANDLER_DECL(ConfigBackupStatus_v1)
WEBAPI_HANDLER_DECL(ConfigBackupDownload_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreUpload_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreList_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreList_v2)
WEBAPI_HANDLER_DECL(ConfigRestoreDelete_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreListConflict_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreCheck_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreStart_v1)
WEBAPI_HANDLER_DECL(ConfigRestoreStatus_v1)

// server.cpp
WEBAPI_HANDLER_DECL(HostServerEnum_v1)

// share.cpp
WEBAPI_HANDLER_DECL(ShareRestoreList_v1)

// target_folder.cpp
WEBAPI_HANDLER_DECL(TargetFolderList_v1)
