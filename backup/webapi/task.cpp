// "VEXO.Backup.Task": the task page's list of every backup task (with the LUN backup tasks),
// and deleting, starting and canceling backups.
#include <syslog.h>

#include <list>
#include <string>

#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "handler.h"
#include "task_info.h"
#include "util.h"
#include "vexobackup/import_task.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

using VEXO::Backup::BackupProgress;
using VEXO::Backup::Repository;
using VEXO::Backup::RestoreProgress;
using VEXO::Backup::Task;

namespace {

// RunningRestoreImport gives false when no restore is running, so a record kept from an earlier
// restore cannot turn this true.
bool restore_from_other()
{
	RestoreProgress progress;
	return RunningRestoreImport(progress) && progress.getIsRestoreFromOther();
}

// The record is imported without asking whether a restore is running, so result 4 alone is not
// enough. The process it names must also be alive, or the record of a dead process would count as
// canceling.
bool restore_canceling()
{
	RestoreProgress progress;
	return RestoreProgressImport(progress) && progress.getResult() == 4 && VLIBCProcAlive(progress.getPid()) == 1;
}

void sort_tasks(std::list<Task> &tasks, const std::string &by, const std::string &direction)
{
	// A sort_by other than these two words is not an error: the list keeps the order Task::list
	// gave it, and the direction still applies.
	if (by == "task_id")
		tasks.sort(TaskCompareById); // std::list::sort is stable
	else if (by == "name")
		tasks.sort(TaskCompareByName);
	if (direction == "desc")
		tasks.reverse();
}

// The task description with the members "additional" asks for; false for a task left out.
bool list_entry(Task &task, const Json::Value &additional, const std::string &language, ShareRecords &shares,
		Json::Value &entry)
{
	if (task.getRepositoryId() < 0)
		return false;
	Repository repository;
	// A repository that no longer loads changes the stored task: its id is saved as -1, so the
	// next listing drops the task at the check above without another load or log entry.
	if (!repository.load(task.getRepositoryId())) {
		VLOG_ERR("found an illegal task, mark its repo id to -1. [%d]", task.getId());
		task.setRepositoryId(-1);
		task.save();
		return false;
	}
	const auto has = [&](const char *word) { return JsonArrayHas(additional, word); };
	entry = Json::Value(Json::objectValue);
	TaskInfoToJson(task, entry, has("detail"), has("schedule"), has("next_bkp_time"), has("more_next_bkp_time"),
		       language, shares);
	// TaskInfoToJson has to run first, as it sets the status tested here. Naming entry["progress"]
	// creates the member, so it stays null if TaskProgressFill fails.
	if (has("progress") && entry["status"] == "backup")
		TaskProgressFill(task.getId(), entry["progress"]);
	if (has("detail"))
		entry["bkp_dest"] = repository.getName();
	if (has("last_bkp_time")) {
		Json::Value times(Json::objectValue);
		// Only a positive result adds the two times; the -1 for a failed allocation leaves both
		// members out of the entry.
		if (TaskLastTimeGet(task.getId(), times) > 0) {
			entry["last_bkp_time"] = times["start_time"];
			entry["last_bkp_end_time"] = times["end_time"];
		}
	}
	if (has("last_bkp_result"))
		entry["last_bkp_result"] = TaskLastResultGet(task.getId());
	return true;
}

// The S3 working folder of a deleted task's target, when it names one safely.
void remove_s3_folder(const Repository &repository, const Task &task)
{
	const std::string dir = repository.getOptions().optString(Repository::SZK_WORKING_DIR, "");
	const std::string target = task.getTargetId();
	// No separator is put between the folder and the target, so the setting has to bring its own:
	// "work/" and "t1" give "work/t1/", but "work" gives "workt1/".
	const std::string path = dir + target + "/";
	// An empty setting would shorten the path to the target's name alone, and a name that
	// IsSafeName refuses could lead out of the folder. Either case is logged and nothing is
	// removed.
	if (dir.empty() || !IsSafeName(target)) {
		VLOG_ERR("VBKPRemoveFile() failed, %s.", path.c_str());
		return;
	}
	if (VEXO::Backup::VBKPRemoveFile(path.c_str()) != 0)
		VLOG_ERR("VBKPRemoveFile() failed, %s.", path.c_str());
}

// The web API code that refuses to start the task's backup, 0 when it may start.
int backup_refusal(VEXO::APIRequest *request, Task &task, Repository &repository)
{
	std::string message;
	// The destination is checked before a manager is made for it. Only 4488 is translated here;
	// other nonzero values are handed on unchanged as the web API code.
	const int dest = CheckDestStatus(repository, task, message);
	if (dest != 0)
		return dest == 4488 ? WEBAPI_BACKUP_ERR_DEST_UNREACHABLE : dest;
	const auto manager = VEXO::Backup::TargetManager::factory(repository);
	if (!manager || !manager->setTask(task))
		return WEBAPI_BACKUP_ERR_FAILED;
	// The manager's error is read only after this check has failed. Codes 1001 and 1002 get
	// answers of their own, and the rest become the general failure.
	if (manager->checkTargetPermission(request->GetLoginUID(), task.getTargetId(), 0))
		return 0;
	if (manager->getError(message) == 1002)
		return WebApiTargetErrGet(1002, WEBAPI_BACKUP_ERR_FAILED);
	return manager->getError(message) == 1001 ? WEBAPI_BACKUP_ERR_NO_BACKUP_RIGHT : WEBAPI_BACKUP_ERR_FAILED;
}

} // namespace

WEBAPI_DEFINE_HANDLER(TaskList_v1)
{
	const int offset = ParamInt(request, "offset", 0);
	const Json::Value additional = request->GetParam("additional", Json::Value(Json::arrayValue));
	const std::string by = ParamString(request, "sort_by", "task_id");
	const std::string direction = ParamString(request, "sort_direction", "desc");

	const bool restoring = RestoreProgress::isRestoring();
	const bool fromOther = restore_from_other();
	std::list<Task> tasks;
	// Without the task list there is nothing to answer with, so a failure here ends the request
	// before the result is built.
	if (!Task::list(tasks)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	sort_tasks(tasks, by, direction);
	const auto total = static_cast<int64_t>(tasks.size());

	Json::Value result(Json::objectValue);
	result["is_data_restoring"] = IsDataRestoring();
	result["is_restoring"] = restoring;
	result["is_restore_cancel"] = restore_canceling();
	result["is_backing_up"] =
		BackupProgress::isBackingup() || VEXO::Backup::ImportTaskMgr::IsConfigBackingup();
	result["task_list"] = Json::Value(Json::arrayValue);
	// Such a restore is reported beside the list with task id -1 instead of as an entry in it. The
	// request must ask for it, and the running restore must be both a LUN restore and one from
	// another source.
	if (JsonArrayHas(additional, "restore_task") && IsLunRestoring() && fromOther) {
		Json::Value restore(Json::objectValue);
		restore["task_id"] = -1;
		restore["status"] = "restore";
		restore["data_type"] = "lun";
		Json::Value progress(Json::objectValue);
		LunRestoreProgressGet(progress);
		restore["progress"] = progress;
		result["restore_task"] = restore;
	}
	const std::string language = request->GetUILanguage();
	ShareRecords shares; // the tasks back up folders of the same few shares
	for (Task &task : tasks) {
		Json::Value entry;
		if (list_entry(task, additional, language, shares, entry))
			result["task_list"].append(entry);
	}
	// The LUN tasks are added after sorting, so they follow the data tasks whatever sort order was
	// asked for. A negative count fails the whole request, including the entries already built.
	const int luns = LunTaskListAppend(result["task_list"], additional);
	if (luns < 0) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	result["offset"] = Json::UInt(static_cast<uint32_t>(static_cast<int64_t>(offset) + total));
	result["total"] = static_cast<int>(luns + total);
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(TaskDelete_v1, .required = {"task_id_list"}, .refuses_demo = true)
{
	const Json::Value ids = request->GetParam("task_id_list", Json::Value());
	if (ids.isArray()) {
		// Tasks are deleted one by one with no way back: if the third of four fails, the first two
		// are gone and the fourth is not tried, though the answer is an error.
		for (const Json::Value &id : ids) {
			Task task;
			if (!task.load(JsonInt(id))) {
				response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
				return;
			}
			const int repositoryId = task.getRepositoryId();
			// The stored task goes first, and the folder, results, progress and cache follow only
			// once that has worked. A failed removal therefore leaves a task that still has its
			// data.
			if (!task.remove()) {
				response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
				return;
			}
			Repository repository;
			// A repository that does not load only skips the S3 folder; the rest of the cleanup
			// still runs, working from the task object still in memory.
			if (repository.load(repositoryId) &&
			    repository.getTransferType() == Repository::SZV_TRANS_AWS_S3)
				remove_s3_folder(repository, task);
			VEXO::Backup::writeLogTaskDelete(task);
			BackupProgress::removeLastBackupResult(task.getId());
			BackupProgress::removeProgressFile(task.getId());
			VEXO::Backup::LocalCache::deleteTaskCache(task);
		}
	}
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(TaskBackup_v1, .required = {"task_id"}, .refuses_demo = true)
{
	const int id = ParamInt(request, "task_id", 0);
	Task task;
	// Ids start at 1, so a missing task_id, read as 0, is refused here before a load is tried.
	if (id < 1) {
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	if (!task.load(id)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	Repository repository;
	if (!repository.load(task.getRepositoryId())) {
		// From here on the task is known, so a refusal is also stored as its last backup result.
		// The two earlier returns leave no such trace.
		BackupProgress::setLastBackupResultFailed(id);
		VEXO::Backup::writeLogBackupStartFailed(task, "Unknown backup destination.");
		response->SetError(WEBAPI_BACKUP_ERR_UNKNOWN_DEST, Json::Value());
		return;
	}
	// The job is added only when this gives 0, so the destination, the target and the user's
	// permission have been checked by then.
	const int refusal = backup_refusal(request, task, repository);
	if (refusal != 0) {
		BackupProgress::setLastBackupResultFailed(id);
		response->SetError(refusal, Json::Value());
		return;
	}
	VEXO::Backup::TaskAddBackupJob(id);
	response->SetSuccess(Json::Value());
}

// Past its checks the method is not supported.
WEBAPI_DEFINE_HANDLER(TaskRelink_v1, .required = {"repo_id", "target_id"}, .refuses_demo = true)
{
	WebApiFail(response, WEBAPI_ERR_NOT_SUPPORTED);
}

WEBAPI_DEFINE_HANDLER(TaskCancel_v1, .required = {"task_id"}, .refuses_demo = true)
{
	const int id = ParamInt(request, "task_id", 0);
	// The id is tested first, so TaskBackupCancel is not called with 0 or less. A failed cancel
	// answers with the same code as a bad id.
	if (id < 1 || VEXO::Backup::TaskBackupCancel(id) < 0) {
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	response->SetSuccess(Json::Value());
}

