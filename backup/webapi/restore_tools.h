// The calls a data restore of an image repository makes to the image tools, the application
// restore and the notification library. Every tool runs from an argument vector and is waited
// for; each logs its failure and none retries.
#pragma once

#include <string>

#include <json/value.h>

#include "backup/progress.hpp"
#include "backup/repository.hpp"

// Shared folders from a file list (the restore file list of the data stage), from a local image
// repository (vexoimgbkp) or a remote one (img_backup; task id -1 passes the repository's
// options in place of the task). Any conflict word but "overwrite" keeps existing files; an
// empty destination folder passes none. 0, or -1.
int RestoreLocalImageFile(const std::string &repoPath, const std::string &targetId, const std::string &versionId,
			  const std::string &listPath, const std::string &conflict);
int RestoreNetImageFile(int taskId, const VEXO::Backup::Repository &repository, const std::string &versionId,
			const std::string &listPath, const std::string &conflict, const std::string &destFolder);

// The applications of app_list (layout 2) into folder, from a local image repository on
// repoVolume or a remote one; withData adds their data archive. The tool's input file is
// removed afterwards (for a remote one, unless debugging is on).
bool DownloadAppImgLocal(const std::string &folder, const Json::Value &appList, const std::string &repoVolume,
			 bool withData, const std::string &targetId, const std::string &versionId);
bool DownloadAppImgRemote(const std::string &folder, const Json::Value &appList, bool withData,
			  const VEXO::Backup::Repository &repository, int taskId, const std::string &versionId);

// A temporary folder for applications, its path followed by "/"; false when none.
bool AppTmpPathGet(std::string &path);
// The applications of app_list from folder (layout 2) into the system, asking the cancel flag.
bool restore_app_v2(const Json::Value &appList, const std::string &folder, VEXO::Backup::RestoreProgress &progress,
		    const std::string &language);
// The same for the folders of a version-1 backup.
bool restore_app_v1(const Json::Value &appList, const std::string &folder, VEXO::Backup::RestoreProgress &progress,
		    const std::string &language);
// Applications of a version-1 backup in a remote image repository: downloads their folders
// (blog: the version holds a blog backup) and restores them. 0, or -1.
int RestoreAppV1Remote(const Json::Value &appList, bool blog, int taskId, const VEXO::Backup::Repository &repository,
		       const std::string &versionId, VEXO::Backup::RestoreProgress &progress,
		       const std::string &language);
// The folder names of a version-1 application backup, in order, for the app ids.
Json::Value AppV1FolderListGet(const Json::Value &appList, bool blog);

// The restore notifications: NetRecover* (remote address and volume) and LocalRecover* (task
// name). The notification library's result, or -1 (no event name, no memory, no host name; a
// local event other than LocalRecoverFinishedMultiVersion and LocalRecoverErrorMultiVersion).
int NetRecoverNotify(const std::string &event, const std::string &remoteAddr, const std::string &remoteVolume,
		     const Json::Value &appList, const Json::Value &shareList);
int LocalRecoverNotify(const std::string &event, const std::string &taskName, const Json::Value &appList,
		       const Json::Value &shareList);

// The cancel flag of the running restore: set by SIGTERM, read between stages and by the
// application restore.
void RestoreSigTermHandler(int signal);
bool RestoreIsCanceled();
void RestoreCancelClear();

std::string IntToStr(int value);

// The share name of a restore path: its first component after the leading "/" ("/photo/2015"
// gives "photo"); a path without the leading "/" names no share ("").
std::string ShareNameFromPath(const std::string &path);
// Whether the repository is a remote image repository.
bool IsNetImageRepository(const VEXO::Backup::Repository &repository);
