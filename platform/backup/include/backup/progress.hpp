// What the backup library keeps about runs: each task's job (queued, running, canceling), the
// progress of a running backup and the result of the last one, the progress of a data restore,
// the user-visible backup log, the local cache of a task and the older engine's jobs. Stored
// under "/var/lib/backup/":
//   job/<task id>.json          {"status": 1 queued, 2 backing up, 3 canceling}
//   progress/<task id>.json     {"start_time", "end_time", "modified_size", "processed_size",
//                                "transmitted_size", "stage"}: texts
//   last_result/<task id>.json  {"result", "start_time", "end_time"}: texts
//   restore_progress.json       {"pid", "task_id", "task_name", "lun", "from_other", "built_in",
//                                "result"}: the restore running or last run
//   log                         one line per entry: the event, the task id, its name, a reason
//   cache/<task id>/            the task's local cache
//   legacy_jobs.json            [task name...]: the older engine's jobs
// A data restore also shows as the task manager's task "backup" of "@system" whose "pid" lives.
#pragma once

#include <string>
#include <sys/types.h>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "vexocore/szhash.h"

namespace VEXO::Backup {

class BackupProgress {
public:
	// Some task's backup runs (a job in state 2).
	static bool isBackingup();
	// Records a failed last backup that started and ended now.
	static bool setLastBackupResultFailed(int taskId);
	static bool removeLastBackupResult(int taskId);
	// Marks the last result as made before the task's content changed ("modified").
	static bool setLastBackupResultModified(int taskId);
	static bool removeProgressFile(int taskId);
};

class RestoreProgress {
public:
	// A restore record whose process lives, or the "@system" task "backup" whose "pid" lives.
	static bool isRestoring();
	// A restore run by this library itself (the record's "built_in") is going on.
	static bool isBuiltInRestoring();

	// Reads the restore record; false when there is none or it is no record.
	bool import();
	bool getIsRestoreFromOther() const { return from_other_; }
	bool getIsLun() const { return lun_; }
	int getResult() const { return result_; }
	pid_t getPid() const { return pid_; }
	int getTaskId() const { return task_id_; }
	std::string getTaskName() const { return task_name_; }

	// The record a data restore keeps while it runs (restore_progress.json, also members
	// "repository", "task", "conf_id", "conf_list", "conf_result", "share_list",
	// "share_result" {<share>: result, "": the stage's}, "app_list", "app_result",
	// "app_detail" {<app id>: JSON text}, "stage", "total_size", "transmitted_size",
	// "current_share", "current_app", "end"). Each writer replaces the file whole with the
	// record as it is there now plus its member; setStart begins a new record, setEnd marks it
	// ended and keeps it as the last result (restore_last_result.json). Stages: 7 started,
	// 9 system configuration, 11 shared folders, 10 applications, 12 finishing; results:
	// 1 done, 2 partial, 3 failed, 4 canceled.
	bool setStart(pid_t pid);
	bool setRepository(const Repository &repository);
	bool setTask(const Task &task);
	bool setConfId(const std::string &confId);
	bool setConfList(const Json::Value &list);
	bool setShareList(const Json::Value &list);
	bool setAppList(const Json::Value &list);
	bool setStage(int stage);
	bool setTaskId(int taskId);
	bool setIsRestoreFromOther(bool fromOther);
	bool setResult(int result);
	bool setEnd();
	// Per-application results, as the application restore records them (detail: JSON text).
	bool setAppResult(const std::string &appId, int result, const std::string &detail = "");
	// The last finished restore into this object; false when there is none.
	bool loadLastResult();
	int getStage() const;
	std::string getConfId() const;
	Json::Value getConfList() const;
	int getConfResult() const;
	Json::Value getShareList() const;
	// The share's result; the empty name gives the stage's.
	int getShareResult(const std::string &share) const;
	unsigned long long getTotalSize() const;
	unsigned long long getTransmittedSize() const;
	std::string getCurrentShare() const;
	Json::Value getAppList() const;
	// The application's result; the empty id gives the stage's.
	int getAppResult(const std::string &appId) const;
	int getAppResult(const std::string &appId, std::string &detail) const;
	std::string getCurrentApp() const;
	std::string getStageString() const;
	static std::string getStringByStage(int stage);

private:
	bool load_from(const std::string &path);
	// The record as it stands now in its file (an empty object when there is none).
	void reload_record();
	bool write_member(const char *key, const Json::Value &value);
	Json::Value record_;
	bool from_other_ = false;
	bool lun_ = false;
	bool built_in_ = false;
	int result_ = 0;
	pid_t pid_ = 0;
	int task_id_ = -1;
	std::string task_name_;
};

// The task's job: 1 queued, 2 backing up, 3 canceling, 0 none.
int BackupTaskStatusGet(int taskId);
// Queues a backup run of the task unless a job of it is there already; 0, or -1.
int TaskAddBackupJob(int taskId);
// Asks the task's queued or running job to stop: 0, or -1 when there is none or it fails.
int TaskBackupCancel(int taskId);
// The progress record and the last result of the task into *hash (made with
// VLIBCSzHashAlloc, possibly replaced); 0 (nothing added when there is none), or -1.
int VBKPTaskBackupProgressGet(int taskId, VLIBSZHASH **hash);
int VBKPTaskLastBackupResultGet(int taskId, VLIBSZHASH **hash);
// Removes a file, or a folder with what it holds (a link itself, never what it points to); 0
// also when nothing is there, -1 otherwise.
int VBKPRemoveFile(const char *path);
// Non-zero while the older engine holds a job for the task of that name.
int TaskLegacyJobStatusGet(const std::string &taskName);

// Lines of the user-visible backup log.
bool writeLogTaskDelete(const Task &task);
// The same for a repository created, edited (old name, new name) or deleted.
bool writeLogRepositoryCreate(const Repository &repository);
bool writeLogRepositoryEdit(const Repository &before, const Repository &after);
bool writeLogRepositoryDelete(const Repository &repository);
bool writeLogBackupStartFailed(const Task &task, const std::string &reason);
bool writeLogTaskCreate(const Task &task);
// A task renamed: before holds the old name.
bool writeLogTaskEdit(const Task &before, const Task &after);
// A target deleted, or its deletion failed: text describes it.
bool writeLogTargetDelete(const std::string &text, const Repository &repository);
bool writeLogTargetDeleteFailed(const std::string &text, const Repository &repository);

// What the library keeps of a repository between calls ("cache/repository/<id>").
class BasicCache {
public:
	static bool removeCache(int repositoryId);
	// The same of one target ("cache/repository/<id>/<target id>").
	static bool removeCache(int repositoryId, const std::string &targetId);
};

class LocalCache {
public:
	static bool deleteTaskCache(const Task &task);
};

} // namespace VEXO::Backup
