// "VEXO.Backup.Task.Data": creating, editing and reading one data backup task.
#include "task_data.h"

#include <syslog.h>

#include <cstdio>
#include <memory>

#include <json/reader.h>

#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "task_info.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexoos/sched.h"
#include "vexoos/sched_json.hpp"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"

using VEXO::Backup::BackupProgress;
using VEXO::Backup::Repository;
using VEXO::Backup::TargetManager;
using VEXO::Backup::Task;

namespace {

// Selects how TaskBackupParamsApply converts the JSON value before it is stored: as text, as a
// boolean or as a number.
enum class Kind { Text, Bool, Int };

// One row ties a request member to the option it is stored under. DataTaskSet and DataTaskCreate
// read the rows from name to option and DataTaskGet from option to name, so a new row takes effect
// in all three.
struct BackupParam {
	const char *name;
	const char *option; // null: the task's target id
	Kind kind;
};

// In the order they are applied.
const BackupParam kBackupParams[] = {
	{"task_dir", nullptr, Kind::Text},
	{"backup_meta", Task::SZK_BACKUP_META, Kind::Bool},
	{"backup_thumb", Task::SZK_BACKUP_THUMB, Kind::Bool},
	{"delete_on_target", Task::SZK_DELETE_ON_TARGET, Kind::Bool},
	{"multi_version_enable", Task::SZK_MULTI_VERSION_ENABLE, Kind::Bool},
	{"dest_auto_unmount", Task::SZK_DEST_AUTO_UNMOUNT, Kind::Bool},
	{"trans_encrypt", Task::SZK_TRANS_ENCRYPT, Kind::Bool},
	{"trans_compress", Task::SZK_TRANS_COMPRESS, Kind::Bool},
	{"trans_delta", Task::SZK_TRANS_DELTA, Kind::Bool},
	{"bw_limit", Task::SZK_TRANS_BW_LIMIT, Kind::Text},
	{"part_size", Task::SZK_TRANS_PART_SIZE, Kind::Int},
	{"is_rrs", Task::SZK_TRANS_IS_RRS, Kind::Bool},
	{"max_qcf_version", Task::SZK_MAX_QCF_VERSION, Kind::Int},
	{"max_file_version", Task::SZK_MAX_FILE_VERSION, Kind::Int},
	{"max_data_version", Task::SZK_MAX_DATA_VERSION, Kind::Int},
};

// The %d takes the task's id, so the command can only be completed once TaskCreate has given the
// task one.
constexpr const char *kSchedulerCommand = "/usr/vexo/bin/vexobackup --backup %d";

// Lets a unique_ptr release the record through the scheduler library's own call, so the early
// returns need no cleanup for it.
struct SchedFree {
	void operator()(VEXO_SCHED_TASK *t) const { VEXOSchedTaskFree(t); }
};
using SchedTask = std::unique_ptr<VEXO_SCHED_TASK, SchedFree>;

// "task_dir" becomes part of paths on the destination: only one safe path component passes.
bool task_dir_acceptable(const Json::Value &params)
{
	// Nothing to check means accepted: TaskBackupParamsApply ignores params that are no object and
	// members that are absent, so no target id would be set from them.
	if (!params.isObject() || !params.isMember("task_dir"))
		return true;
	return IsSafeName(JsonString(params["task_dir"]));
}

bool is_rsync(const Repository &repository)
{
	const std::string type = repository.getTransferType();
	return type == Repository::SZV_TRANS_RSYNC || type == Repository::SZV_TRANS_RSYNC_Cairnbox;
}

// The request's schedule registered for the task, held in sched; a web API code or 0.
int schedule_apply(const Json::Value &schedule, Task &task, SchedTask &sched)
{
	const bool enable = JsonBool(schedule, "schedule_enable", false);
	// The caller owns the record through sched, even after a failure below. DataTaskCreate needs
	// it later to set the command, while set_apply lets it go at once.
	sched.reset(VEXOSchedTaskAlloc());
	if (!sched)
		return WEBAPI_BACKUP_ERR_FAILED;
	// The converter is given an object with a "schedule" member, so the request's bare value is
	// wrapped: {"schedule_enable": true} becomes {"schedule": {"schedule_enable": true}}.
	Json::Value wrapped(Json::objectValue);
	wrapped["schedule"] = schedule;
	if (!VEXOSchedTaskConvertFromJson_Schedule(wrapped, *sched) || !task.setSchedule(enable, sched.get()))
		return WEBAPI_BACKUP_ERR_FAILED;
	return 0;
}

void schedule_remove(const Task &task)
{
	// A task that never got a schedule has no positive id, which lets the failure paths of a
	// create call this without knowing how far the request came.
	if (task.getScheduleId() > 0)
		VEXOSchedTaskRemove(static_cast<int>(task.getScheduleId()), 0);
}

const char *dest_status_word(int status)
{
	// Several connection states share one word for the page, and a state without a case here reads
	// as "offline".
	switch (status) {
	case 1:
	case 2:
		return "online";
	case 4:
		return "online rsync";
	case 5:
		return "online ssh";
	case 6:
		return "target broken";
	default:
		return "offline";
	}
}

// The new task of a create request, up to its check of the destination: 0 or a web API code.
int create_prepare(VEXO::APIRequest *request, Task &task, Repository &repository, SchedTask &sched)
{
	const int repoId = ParamInt(request, "repo_id", 0);
	const Json::Value params = request->GetParam("backup_params", Json::Value());
	// The request's own values are checked before anything is loaded, and task_dir before it can
	// become the target id.
	if (repoId < 1 || !task_dir_acceptable(params))
		return WEBAPI_BACKUP_ERR_BAD_PARAM;
	if (!repository.load(repoId))
		return WEBAPI_BACKUP_ERR_UNKNOWN_DEST;
	if (repository.getTargetType() == Repository::SZV_TARGET_IMAGE && !VEXO::Backup::isTmpVolumeForApp())
		return WEBAPI_BACKUP_ERR_LAST;
	const std::string name = ParamString(request, "name", "");
	// An empty current name means that the new task has no name of its own yet, so a name held by
	// another listed task is refused.
	if (!task.setName(name) || !TaskNameIsValid(name, ""))
		return WEBAPI_BACKUP_ERR_FAILED;
	if (request->HasParam("source") && !TaskSourceApply(task, request->GetParam("source", Json::Value())))
		return WEBAPI_BACKUP_ERR_FAILED;
	task.setRepositoryId(repoId);
	if (params.isObject()) {
		TaskBackupParamsApply(params, task);
		// This depends on the request carrying a backup_params object: without one, an rsync task
		// does not get the data version option either.
		if (is_rsync(repository))
			task.setOption(Task::SZK_DATA_VERSION, std::string("kyr_3_1"), false);
	}
	if (request->HasParam("schedule")) {
		// The schedule is registered before the destination check below, so a later refusal leaves
		// it behind. The caller must then call schedule_remove, as DataTaskCreate does.
		if (const int code = schedule_apply(request->GetParam("schedule", Json::Value()), task, sched))
			return code;
	}
	std::string message;
	return CheckDestStatus(repository, task, message);
}

} // namespace

void TaskBackupParamsApply(const Json::Value &params, Task &task)
{
	if (!params.isObject())
		return;
	// Walking the table instead of the request fixes the order and skips unknown members. A known
	// member that is absent leaves the task's present value alone.
	for (const BackupParam &p : kBackupParams) {
		if (!params.isMember(p.name))
			continue;
		const Json::Value &v = params[p.name];
		if (!p.option)
			task.setTargetId(JsonString(v));
		else if (p.kind == Kind::Bool)
			task.setOption(p.option, JsonBool(v));
		else if (p.kind == Kind::Int)
			task.setOption(p.option, JsonInt(v));
		else
			task.setOption(p.option, JsonString(v), false);
	}
}

bool TaskSourceApply(Task &task, const Json::Value &source)
{
	// A source that is no object counts as no change, not as an error, and so does a list below
	// that is not an array. An empty array does replace what the task had.
	if (!source.isObject())
		return true;
	if (source["file_list"].isArray()) {
		std::list<std::string> folders;
		JsonToStrList(source["file_list"], folders);
		// The folders are set first, so when they are refused the applications have not been
		// touched.
		if (!task.setBackupFolderDec(folders)) {
			VLOG_ERR("failed to set backup folders.");
			return false;
		}
	}
	if (source["app_list"].isArray()) {
		std::list<std::string> apps;
		JsonToStrList(source["app_list"], apps);
		task.setBackupApp(apps);
	}
	return true;
}

bool TaskNameIsValid(const std::string &name, const std::string &current)
{
	if (name.empty())
		return false;
	// Lets an edit send the unchanged name back; otherwise the task would find itself in the list
	// below and refuse its own name.
	if (name == current)
		return true;
	// If the tasks cannot be listed, the name counts as invalid, since a duplicate could not be
	// ruled out.
	std::list<Task> tasks;
	if (!Task::list(tasks))
		return false;
	for (const Task &t : tasks)
		if (t.getRepositoryId() >= 0 && t.getName() == name)
			return false;
	return true;
}

bool StringListSameItems(std::list<std::string> &a, std::list<std::string> &b)
{
	// Repeated items count: {a, a, b} and {a, b, b} have the same size and the same distinct
	// texts, but differ after sorting, so the result is false.
	if (a.size() != b.size())
		return false;
	a.sort();
	b.sort();
	return a == b;
}

WEBAPI_DEFINE_HANDLER(DataTaskCreate_v1, .required = {"name", "repo_id"}, .refuses_demo = true)
{
	Task task;
	Repository repository;
	SchedTask sched;
	if (const int code = create_prepare(request, task, repository, sched)) {
		// create_prepare may have registered the schedule before it failed, so it is taken back
		// here; without a schedule this does nothing.
		schedule_remove(task);
		response->SetError(code, Json::Value());
		return;
	}
	int error = 0;
	if (!VEXO::Backup::TaskCreate(task, request->GetLoginUID(), error)) {
		schedule_remove(task);
		response->SetError(WebApiTargetErrGet(error, WEBAPI_BACKUP_ERR_FAILED), Json::Value());
		return;
	}
	// sched is empty when the request had no schedule. Otherwise the scheduler task exists without
	// its command, which has to wait for the id that TaskCreate assigned.
	if (sched) {
		char command[4096];
		std::snprintf(command, sizeof command, kSchedulerCommand, task.getId());
		if (VEXOSchedCTaskSetCommand(sched.get(), command) < 0 || VEXOSchedTaskSave(sched.get()) < 0) {
			// neither the task nor its scheduler task stays behind
			task.remove();
			schedule_remove(task);
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
			return;
		}
	}
	VEXO::Backup::writeLogTaskCreate(task);
	// The task is already created and logged, so the results of these calls are not checked: a
	// missing manager does not turn the create into a failure.
	if (const auto manager = TargetManager::factory(task.getRepositoryId())) {
		manager->setTask(task);
		manager->setTargetTaskId(task.getTargetId(), task.getId());
	}
	Json::Value data(Json::objectValue);
	data["task_id"] = task.getId();
	response->SetSuccess(data);
}

namespace {

// The request's changes applied to the loaded task and saved: 0 or a web API code.
int set_apply(VEXO::APIRequest *request, Task &task, Repository &repository, int taskId)
{
	const Json::Value params = request->GetParam("backup_params", Json::Value());
	if (taskId < 1 || !task_dir_acceptable(params))
		return WEBAPI_BACKUP_ERR_BAD_PARAM;
	if (!task.load(taskId) || !repository.load(task.getRepositoryId()))
		return WEBAPI_BACKUP_ERR_FAILED;
	// The manager is given the task as stored, before any change from the request; it is used
	// below to link a new target.
	const auto manager = TargetManager::factory(task.getRepositoryId());
	if (!manager || !manager->setTask(task))
		return WEBAPI_BACKUP_ERR_FAILED;
	bool modified = false;
	if (request->HasParam("source")) {
		// The old lists are copied before TaskSourceApply overwrites them, so that a source sent
		// back unchanged, even in another order, does not mark the task as modified.
		std::list<std::string> folders, apps, newFolders, newApps;
		task.getBackupFolder(folders);
		task.getBackupApp(apps);
		if (!TaskSourceApply(task, request->GetParam("source", Json::Value())))
			return WEBAPI_BACKUP_ERR_FAILED;
		task.getBackupFolder(newFolders);
		task.getBackupApp(newApps);
		modified = !StringListSameItems(folders, newFolders) || !StringListSameItems(apps, newApps);
	}
	// Copied after the source but before the name, so the edit log gets the old name while both
	// copies already hold the new source.
	const Task before = task;
	bool renamed = false;
	if (request->HasParam("name")) {
		const std::string name = ParamString(request, "name", "");
		// Must be worked out before setName, after which the two names would be equal and the edit
		// would not be logged.
		renamed = name != task.getName();
		if (!TaskNameIsValid(name, task.getName()) || !task.setName(name))
			return WEBAPI_BACKUP_ERR_FAILED;
	}
	if (params.isObject()) {
		bool wasDelete = false, isDelete = false;
		// Both flags start as false, so an option that was never stored reads as off and switching
		// it on counts as a change. Switching it off does not.
		task.getOptions().optGet(Task::SZK_DELETE_ON_TARGET, wasDelete);
		const std::string target = task.getTargetId();
		TaskBackupParamsApply(params, task);
		task.getOptions().optGet(Task::SZK_DELETE_ON_TARGET, isDelete);
		if (!wasDelete && isDelete) {
			modified = true;
			if (repository.getTargetType() == Repository::SZV_TARGET_SHARE &&
			    repository.getTransferType() == Repository::SZV_TRANS_LOCAL)
				task.setOption(Task::SZK_KYR4_DEST_ID, std::string(), false);
		}
		// Only a changed target is linked, and before save(), so a refused link returns without
		// storing the new target id.
		if (task.getTargetId() != target) {
			if (!manager->linkTarget(task.getTargetId(), task.getLinkKey())) {
				std::string message;
				return WebApiTargetErrGet(manager->getError(message), WEBAPI_BACKUP_ERR_FAILED);
			}
			modified = true;
		}
	}
	// Unlike in a create, the record is dropped after registering, because no command is set for
	// it here.
	if (request->HasParam("schedule")) {
		SchedTask sched;
		if (schedule_apply(request->GetParam("schedule", Json::Value()), task, sched))
			return WEBAPI_BACKUP_ERR_FAILED;
	}
	if (!task.save())
		return WEBAPI_BACKUP_ERR_FAILED;
	if (renamed)
		VEXO::Backup::writeLogTaskEdit(before, task);
	// Reached only after save() succeeded, so a request that fails earlier leaves the last backup
	// result as it was.
	if (modified)
		BackupProgress::setLastBackupResultModified(task.getId());
	// Made anew because the first manager was given the task before the edits; this one gets the
	// saved state and then records the task id on its target.
	if (const auto after = TargetManager::factory(task.getRepositoryId())) {
		after->setTask(task);
		after->setTargetTaskId(task.getTargetId(), task.getId());
	}
	return 0;
}

} // namespace

WEBAPI_DEFINE_HANDLER(DataTaskSet_v1, .required = {"task_id"}, .refuses_demo = true)
{
	Task task;
	Repository repository;
	const int taskId = ParamInt(request, "task_id", 0);
	if (const int code = set_apply(request, task, repository, taskId)) {
		response->SetError(code, Json::Value());
		return;
	}
	Json::Value data(Json::objectValue);
	data["task_id"] = taskId;
	response->SetSuccess(data);
}

WEBAPI_DEFINE_HANDLER(DataTaskGet_v1, .required = {"task_id"})
{
	const int taskId = ParamInt(request, "task_id", 0);
	const Json::Value additional = request->GetParam("additional", Json::Value());
	Task task;
	if (taskId < 1) {
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	if (!task.load(taskId)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	const auto has = [&](const char *word) { return JsonArrayHas(additional, word); };
	Json::Value out(Json::objectValue);
	ShareRecords shares;
	// The source is requested here without asking "additional", unlike in the task list, where it
	// depends on the word "detail".
	TaskInfoToJson(task, out, true, has("schedule"), has("next_bkp_time"), has("more_next_bkp_time"),
		       request->GetUILanguage(), shares);
	// Stays the answer when no manager can be made for the repository. A manager that refuses the
	// task fails the whole request instead.
	out["deststatus"] = "offline";
	if (const auto manager = TargetManager::factory(task.getRepositoryId())) {
		if (!manager->setTask(task)) {
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
			return;
		}
		std::string message;
		out["deststatus"] = dest_status_word(manager->getConnectStatus(message));
	}
	if (has("progress") && out["status"] == "backup")
		TaskProgressFill(task.getId(), out["progress"]);
	if (has("backup_params")) {
		const std::string text = task.getOptions().optToJsonString();
		Json::CharReaderBuilder builder;
		std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
		Json::Value options;
		// Options that do not parse to an object only leave backup_params out; the rest of the
		// answer is still sent.
		if (reader->parse(text.data(), text.data() + text.size(), &options, nullptr) && options.isObject()) {
			Json::Value params(Json::objectValue);
			// Stored options go back under their request names, and options without a row are not
			// shown. The target id row has no option and is skipped, as TaskInfoToJson already
			// gives it as target_id.
			for (const BackupParam &p : kBackupParams)
				if (p.option && options.isMember(p.option))
					params[p.name] = options[p.option];
			out["backup_params"] = params;
		}
	}
	if (has("last_bkp_time")) {
		Json::Value times(Json::objectValue);
		if (TaskLastTimeGet(task.getId(), times) > 0) {
			out["last_bkp_time"] = times["start_time"];
			out["last_bkp_end_time"] = times["end_time"];
		}
	}
	if (has("last_bkp_result"))
		out["last_bkp_result"] = TaskLastResultGet(task.getId());
	response->SetSuccess(out);
}
