/*
 * Answers what backups and restores are doing from JSON files under the library's root, changes
 * job and result records, deletes caches and appends to a tab-separated log. Calls are journalled
 * through internal::enter before they do their work, and a non-zero code from it makes them return
 * their failure or idle value with no file changed. A job goes from 0 (none) to 1 when added and
 * from 1 or 2 to 3 when cancelled; only 2 counts as a running backup.
 */
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>

#include <json/writer.h>
#include <kyrtask/task.hpp>

#include "backup/app.hpp"
#include "backup/progress.hpp"
#include "backup/version.hpp"
#include "backup_internal.hpp"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"

namespace VEXO::Backup {

namespace {

const std::string kJobs = std::string(internal::kRoot) + "/job";
const std::string kProgress = std::string(internal::kRoot) + "/progress";
const std::string kLastResult = std::string(internal::kRoot) + "/last_result";
const std::string kCache = std::string(internal::kRoot) + "/cache";
const std::string kRestore = std::string(internal::kRoot) + "/restore_progress.json";
const std::string kLegacyJobs = std::string(internal::kRoot) + "/legacy_jobs.json";
const std::string kApps = std::string(internal::kRoot) + "/apps.json";
const std::string kLog = std::string(internal::kRoot) + "/log";

// A restore record that its worker marked ended.
bool ended(const Json::Value &record)
{
	return record.isObject() && record["end"].isBool() && record["end"].asBool();
}

std::string of_task(const std::string &folder, int taskId)
{
	return folder + "/" + std::to_string(taskId) + ".json";
}

// Gives 0 for a job file that is missing, unreadable or without an integer status, so callers take
// 0 as "no job".
int job_status(int taskId)
{
	const auto job = internal::read_record(of_task(kJobs, taskId));
	return job && (*job)["status"].isInt() ? (*job)["status"].asInt() : 0;
}

// Each member that is a text into the hash; false when the hash cannot take one.
bool texts_into(const std::string &path, VLIBSZHASH **hash)
{
	// A missing record is no failure: the caller gets success with its hash unchanged.
	const auto record = internal::read_record(path);
	if (!record)
		return true;
	for (const std::string &key : record->getMemberNames()) {
		const Json::Value &v = (*record)[key];
		// Numbers, booleans and nested values are passed over; texts set before a failure stay in
		// the hash.
		if (v.isString() && VLIBCSzHashSetValue(hash, key.c_str(), v.asCString()) < 0)
			return false;
	}
	return true;
}

bool remove_path(const std::string &path)
{
	if (!internal::may_write())
		return false;
	return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int remove_one(const char *path, const struct stat *, int flag, struct FTW *)
{
	// FTW_DP marks a folder whose contents have been visited, so rmdir can take it once they are
	// gone; a return of -1 stops the walk.
	const int rc = flag == FTW_DP ? ::rmdir(path) : ::unlink(path);
	return rc == 0 || errno == ENOENT ? 0 : -1;
}

bool remove_tree(const char *path)
{
	struct stat st;
	// lstat looks at a link itself, so a symbolic link to a folder is unlinked and its target is
	// left alone.
	if (::lstat(path, &st) != 0)
		return errno == ENOENT;
	if (!S_ISDIR(st.st_mode))
		return ::unlink(path) == 0;
	// FTW_DEPTH visits contents before their folder, as rmdir needs; FTW_PHYS keeps the walk from
	// following links out of the tree. At most 16 folders are held open at once.
	return ::nftw(path, remove_one, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Rewrites the whole log with one line added, the old text being read into memory and written back
// first. The result of the read is ignored, so a log that does not exist yet is no obstacle.
bool append_log(const std::string &line)
{
	if (!internal::may_write() || !internal::make_folder(internal::kRoot))
		return false;
	std::string text;
	vexo::read_file(kLog.c_str(), text);
	vexo::Rewrite rw;
	return rw.begin(kLog.c_str()) && rw.write(text) && rw.end_line() && rw.write(line + "\n") &&
	       rw.commit(::geteuid(), ::getegid(), 0600);
}

// Tabs part the fields of a log line and a newline ends it, so a name such as "a\tb" must become
// "a b" to keep the line's shape.
std::string one_line(std::string text)
{
	for (char &c : text)
		if (c == '\n' || c == '\t')
			c = ' ';
	return text;
}

} // namespace

bool BackupProgress::isBackingup()
{
	if (internal::enter("BackupProgress::isBackingup", {}))
		return false;
	for (int id : internal::record_ids(kJobs.c_str()))
		if (job_status(id) == 2)
			return true;
	return false;
}

// Replaces the whole last result, dropping an earlier "modified" mark. Both times are the moment
// of the call, stored as texts so that texts_into hands them on.
bool BackupProgress::setLastBackupResultFailed(int taskId)
{
	if (internal::enter("BackupProgress::setLastBackupResultFailed", {std::to_string(taskId)}))
		return false;
	const std::string now = std::to_string(std::time(nullptr));
	Json::Value record(Json::objectValue);
	record["result"] = "failed";
	record["start_time"] = now;
	record["end_time"] = now;
	return internal::write_json(kLastResult, of_task(kLastResult, taskId), record);
}

bool BackupProgress::setLastBackupResultModified(int taskId)
{
	if (internal::enter("BackupProgress::setLastBackupResultModified", {std::to_string(taskId)}))
		return false;
	Json::Value record = internal::read_json(of_task(kLastResult, taskId));
	if (!record.isObject())
		return true; // no last result to mark
	// A boolean, so VBKPTaskLastBackupResultGet, which copies only texts, does not report it.
	record["modified"] = true;
	return internal::write_json(kLastResult, of_task(kLastResult, taskId), record);
}

bool BackupProgress::removeLastBackupResult(int taskId)
{
	return !internal::enter("BackupProgress::removeLastBackupResult", {std::to_string(taskId)}) &&
	       remove_path(of_task(kLastResult, taskId));
}

bool BackupProgress::removeProgressFile(int taskId)
{
	return !internal::enter("BackupProgress::removeProgressFile", {std::to_string(taskId)}) &&
	       remove_path(of_task(kProgress, taskId));
}

// Looks at two sources: the restore record, which counts while it is not ended and its process is
// alive, then the pid of the "backup" task from KYR::TaskMgr. import journals a call of its own,
// and a fault chosen for it still lets the second source decide.
bool RestoreProgress::isRestoring()
{
	if (internal::enter("RestoreProgress::isRestoring", {}))
		return false;
	RestoreProgress p;
	if (p.import() && !ended(p.record_) && p.pid_ > 0 && VLIBCProcAlive(p.pid_) == 1)
		return true;
	const std::unique_ptr<KYR::Task> task(KYR::TaskMgr("@system").getTask("backup"));
	const int pid = task ? task->getIntProperty("pid", 0) : 0;
	return pid > 0 && VLIBCProcAlive(pid) == 1;
}

// Rests on the restore record alone, so a restore known just by its KYR task is not reported here.
bool RestoreProgress::isBuiltInRestoring()
{
	if (internal::enter("RestoreProgress::isBuiltInRestoring", {}))
		return false;
	RestoreProgress p;
	return p.import() && p.built_in_ && !ended(p.record_) && p.pid_ > 0 && VLIBCProcAlive(p.pid_) == 1;
}

bool RestoreProgress::import()
{
	if (internal::enter("RestoreProgress::import", {}))
		return false;
	return load_from(kRestore);
}

// A member of the wrong type gets a default instead of rejecting the whole record. When the result
// is false, nothing in the object has changed.
bool RestoreProgress::load_from(const std::string &path)
{
	const auto record = internal::read_record(path);
	if (!record)
		return false;
	record_ = *record;
	const Json::Value &r = *record;
	from_other_ = r["from_other"].isBool() && r["from_other"].asBool();
	lun_ = r["lun"].isBool() && r["lun"].asBool();
	built_in_ = r["built_in"].isBool() && r["built_in"].asBool();
	result_ = r["result"].isInt() ? r["result"].asInt() : 0;
	pid_ = r["pid"].isInt() ? r["pid"].asInt() : 0;
	task_id_ = r["task_id"].isInt() ? r["task_id"].asInt() : -1;
	task_name_ = r["task_name"].isString() ? r["task_name"].asString() : "";
	return true;
}

int BackupTaskStatusGet(int taskId)
{
	if (internal::enter("BackupTaskStatusGet", {std::to_string(taskId)}))
		return 0;
	return job_status(taskId);
}

// Adding is repeatable: a job with any non-zero status is left alone and reported as 0, so a job
// at status 2 is not set back to 1.
int TaskAddBackupJob(int taskId)
{
	if (internal::enter("TaskAddBackupJob", {std::to_string(taskId)}) || taskId < 1)
		return -1;
	if (job_status(taskId) != 0)
		return 0;
	Json::Value job(Json::objectValue);
	job["status"] = 1;
	return internal::write_json(kJobs, of_task(kJobs, taskId), job) ? 0 : -1;
}

// Accepts a job at status 1 or 2 and writes 3; a second cancel finds 3 and gets -1. The job file
// is replaced whole, so its other members do not carry over.
int TaskBackupCancel(int taskId)
{
	if (internal::enter("TaskBackupCancel", {std::to_string(taskId)}) || taskId < 1)
		return -1;
	const int status = job_status(taskId);
	if (status != 1 && status != 2)
		return -1;
	Json::Value job(Json::objectValue);
	job["status"] = 3;
	return internal::write_json(kJobs, of_task(kJobs, taskId), job) ? 0 : -1;
}

// The caller must bring an existing hash, as a null *hash is refused. A return of 0 can also mean
// that no progress is recorded.
int VBKPTaskBackupProgressGet(int taskId, VLIBSZHASH **hash)
{
	if (internal::enter("VBKPTaskBackupProgressGet", {std::to_string(taskId)}) || !hash || !*hash)
		return -1;
	return texts_into(of_task(kProgress, taskId), hash) ? 0 : -1;
}

int VBKPTaskLastBackupResultGet(int taskId, VLIBSZHASH **hash)
{
	if (internal::enter("VBKPTaskLastBackupResultGet", {std::to_string(taskId)}) || !hash || !*hash)
		return -1;
	return texts_into(of_task(kLastResult, taskId), hash) ? 0 : -1;
}

// Takes a whole folder as well as a file, and a path that does not exist gives 0. A null path is
// journalled as "(null)" because a string_view cannot be built from a null pointer.
int VBKPRemoveFile(const char *path)
{
	if (internal::enter("VBKPRemoveFile", {path ? path : "(null)"}) || !path || !*path || !internal::may_write())
		return -1;
	return remove_tree(path) ? 0 : -1;
}

int TaskLegacyJobStatusGet(const std::string &taskName)
{
	if (internal::enter("TaskLegacyJobStatusGet", {taskName}))
		return 0;
	const auto jobs = internal::read_json(kLegacyJobs);
	// Missing or broken JSON reads as null, which has no elements, so the answer is then 0.
	for (const Json::Value &name : jobs)
		if (name.isString() && name.asString() == taskName)
			return 1;
	return 0;
}

bool writeLogTaskDelete(const Task &task)
{
	return !internal::enter("writeLogTaskDelete", {std::to_string(task.getId())}) &&
	       append_log("task_delete\t" + std::to_string(task.getId()) + "\t" + one_line(task.getName()));
}

bool writeLogRepositoryCreate(const Repository &repository)
{
	return !internal::enter("writeLogRepositoryCreate", {std::to_string(repository.getId())}) &&
	       append_log("repository_create\t" + std::to_string(repository.getId()) + "\t" +
			  one_line(repository.getName()));
}

bool writeLogRepositoryEdit(const Repository &before, const Repository &after)
{
	return !internal::enter("writeLogRepositoryEdit", {std::to_string(after.getId())}) &&
	       append_log("repository_edit\t" + std::to_string(after.getId()) + "\t" + one_line(before.getName()) +
			  "\t" + one_line(after.getName()));
}

bool writeLogRepositoryDelete(const Repository &repository)
{
	return !internal::enter("writeLogRepositoryDelete", {std::to_string(repository.getId())}) &&
	       append_log("repository_delete\t" + std::to_string(repository.getId()) + "\t" +
			  one_line(repository.getName()));
}

// Repository 3 has its cache in "cache/repository/3" below the root; the folders of single targets
// lie inside it and go with it.
bool BasicCache::removeCache(int repositoryId)
{
	if (internal::enter("BasicCache::removeCache", {std::to_string(repositoryId)}) || repositoryId < 1 ||
	    !internal::may_write())
		return false;
	return remove_tree((kCache + "/repository/" + std::to_string(repositoryId)).c_str());
}

bool writeLogBackupStartFailed(const Task &task, const std::string &reason)
{
	return !internal::enter("writeLogBackupStartFailed", {std::to_string(task.getId()), reason}) &&
	       append_log("backup_start_failed\t" + std::to_string(task.getId()) + "\t" + one_line(task.getName()) +
			  "\t" + one_line(reason));
}

bool writeLogTaskCreate(const Task &task)
{
	return !internal::enter("writeLogTaskCreate", {std::to_string(task.getId())}) &&
	       append_log("task_create\t" + std::to_string(task.getId()) + "\t" + one_line(task.getName()));
}

// The new name comes first and the old one last, the reverse of writeLogRepositoryEdit.
bool writeLogTaskEdit(const Task &before, const Task &after)
{
	return !internal::enter("writeLogTaskEdit", {std::to_string(after.getId())}) &&
	       append_log("task_edit\t" + std::to_string(after.getId()) + "\t" + one_line(after.getName()) + "\t" +
			  one_line(before.getName()));
}

// The log line carries the target and the text; the repository's id goes to the journal only.
bool writeLogVersionDelete(const Repository &repository, const std::string &targetId, const std::string &text)
{
	return !internal::enter("writeLogVersionDelete", {std::to_string(repository.getId()), targetId, text}) &&
	       append_log("version_delete\t" + one_line(targetId) + "\t" + one_line(text));
}

bool writeLogVersionDeleteFailed(const Repository &repository, const std::string &targetId, const std::string &text)
{
	return !internal::enter("writeLogVersionDeleteFailed", {std::to_string(repository.getId()), targetId, text}) &&
	       append_log("version_delete_failed\t" + one_line(targetId) + "\t" + one_line(text));
}

bool writeLogTargetDelete(const std::string &text, const Repository &repository)
{
	return !internal::enter("writeLogTargetDelete", {text, std::to_string(repository.getId())}) &&
	       append_log("target_delete\t" + std::to_string(repository.getId()) + "\t" + one_line(text));
}

bool writeLogTargetDeleteFailed(const std::string &text, const Repository &repository)
{
	return !internal::enter("writeLogTargetDeleteFailed", {text, std::to_string(repository.getId())}) &&
	       append_log("target_delete_failed\t" + std::to_string(repository.getId()) + "\t" + one_line(text));
}

// An empty id would name the repository's folder itself and ".." its parent, so both are refused.
// The length 2 puts the zero byte into the set of refused characters: if it were allowed, c_str()
// would cut "a\0b" to "a" and another target's folder would be removed.
bool BasicCache::removeCache(int repositoryId, const std::string &targetId)
{
	// The id names one folder below the repository's.
	const bool component = !targetId.empty() && targetId != "." && targetId != ".." &&
			       targetId.find_first_of(std::string("/\0", 2)) == std::string::npos;
	if (internal::enter("BasicCache::removeCache", {std::to_string(repositoryId), targetId}) || repositoryId < 1 ||
	    !component || !internal::may_write())
		return false;
	return remove_tree((kCache + "/repository/" + std::to_string(repositoryId) + "/" + targetId).c_str());
}

// Task caches lie directly under the cache folder, beside "repository", and a numeric name cannot
// collide with that.
bool LocalCache::deleteTaskCache(const Task &task)
{
	if (internal::enter("LocalCache::deleteTaskCache", {std::to_string(task.getId())}) || task.getId() < 1 ||
	    !internal::may_write())
		return false;
	return remove_tree((kCache + "/" + std::to_string(task.getId())).c_str());
}

AppInfo::AppInfo(const std::string &uiLanguage) : language_(uiLanguage)
{
	// The returned code is not used: a constructor has no result to carry it.
	internal::enter("AppInfo::AppInfo", {uiLanguage});
}

// info is written only once the app is found with a text name; just id and displayName are set, so
// its other members keep the caller's values.
bool AppInfo::BackupAppGet(const std::string &appId, VEXOPackageTool::PackageInfo &info) const
{
	if (internal::enter("AppInfo::BackupAppGet", {appId}))
		return false;
	const auto apps = internal::read_record(kApps);
	if (!apps)
		return false;
	const Json::Value *app = apps->find(appId.data(), appId.data() + appId.size());
	if (!app || !(*app)["name"].isString())
		return false;
	info.id = appId;
	info.displayName = (*app)["name"].asString();
	return true;
}

} // namespace VEXO::Backup
