// The shared request helpers that read the request's parameters: the required-parameter check,
// the repository and task a request names, the tasks bound to a target and the destination
// check.
#include "util.h"

#include <syslog.h>

#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "backup/target.hpp"
#include "error.h"
#include "param.h"
#include "vexocore/diag.h"

using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::TargetInfo;
using VEXO::Backup::TargetManager;

namespace {

// Both rsync spellings count as one transport here. A caller that has to tell them apart compares
// the constants itself, as SetRepositoryByJson does.
bool is_rsync(const std::string &transfer)
{
	return transfer == Repository::SZV_TRANS_RSYNC || transfer == Repository::SZV_TRANS_RSYNC_Cairnbox;
}

} // namespace

// Walks names up to its null terminator and stops at the first parameter the request lacks. A null
// array or one holding just the terminator asks for nothing and gives 1. Only presence is tested,
// so a parameter with an unusable value still passes.
int ParamValidate(VEXO::APIRequest *request, const char *const *names)
{
	for (; names && *names; ++names)
		if (!request->HasParam(*names))
			return 0;
	return 1;
}

bool SetRepositoryByJson(Repository &repository, const Json::Value &json, bool &changed, bool isCreate)
{
	// On create both types must be given and accepted before factory() receives the repository.
	// Without isCreate the types are left as they are.
	if (isCreate) {
		// isObject() is tested first because isMember() may only be asked of an object or a null
		// value.
		if (!json.isObject() || !json.isMember("transfer_type") || !json.isMember("target_type"))
			return false;
		const std::string transfer = JsonString(json["transfer_type"]);
		if (!repository.setTransferType(transfer) || !repository.setTargetType(JsonString(json["target_type"])))
			return false;
		// The transfer type alone decides the compatibility option: SZV_TRANS_RSYNC turns it on,
		// SZV_TRANS_RSYNC_Cairnbox turns it off, and other types leave it untouched.
		if (transfer == Repository::SZV_TRANS_RSYNC)
			repository.setOption(Repository::SZK_REMOTE_RSYNC_COMPATIBLE, true);
		else if (transfer == Repository::SZV_TRANS_RSYNC_Cairnbox)
			repository.setOption(Repository::SZK_REMOTE_RSYNC_COMPATIBLE, false);
	}
	const std::shared_ptr<TargetManager> tm = TargetManager::factory(repository);
	return tm && tm->applyJsonSettings(repository, json, changed);
}

bool SetRepositoryByRequest(Repository &repository, const VEXO::APIRequest *request, bool &changed, bool isCreate)
{
	return SetRepositoryByJson(repository, request->GetParam("", Json::Value(Json::objectValue)), changed,
				   isCreate);
}

// A request names its repository by repo_id or describes a new one through its settings. On
// failure the error is already set in response when 0 is returned.
int LoadRepositoryByRequest(Repository &repository, const VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	// Once repo_id is present the inline settings are not tried, so a failed load ends here with
	// ERR_FAILED instead of falling through to the create path.
	if (request->HasParam("repo_id")) {
		if (repository.load(ParamInt(request, "repo_id", -1)))
			return 1;
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return 0;
	}
	bool changed = false;
	// Success alone is not enough: settings that changed nothing in the new repository are
	// answered as a bad parameter.
	if (SetRepositoryByRequest(repository, request, changed, true) && changed)
		return 1;
	response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
	return 0;
}

// A task_id of 1 or more loads the saved task and then the repository it points to. Otherwise
// target_id is required, and the task is filled in memory around the repository the request names.
// Several failures here only log and leave response untouched, so the caller sets the error
// itself.
int LoadTaskAndRepositoryByRequest(Task &task, Repository &repository, const VEXO::APIRequest *request,
				   VEXO::APIResponse *response)
{
	const int task_id = ParamInt(request, "task_id", -1);
	if (task_id >= 1) {
		if (!task.load(task_id)) {
			VLOG_ERR("task[%d]: load failed", task_id);
			return 0;
		}
		if (!repository.load(task.getRepositoryId())) {
			VLOG_ERR("repo[%d]: load failed", task.getRepositoryId());
			return 0;
		}
		return 1;
	}
	if (!request->HasParam("target_id")) {
		VLOG_ERR("init failed");
		return 0;
	}
	if (!LoadRepositoryByRequest(repository, request, response)) {
		VLOG_ERR("repo load failed");
		return 0;
	}
	// The port only switches encryption: 22 gives true and 0 gives false. Without enc_port, or for
	// a transport that is not rsync, the task's option stays as it was.
	if (request->HasParam("enc_port") && is_rsync(repository.getTransferType()))
		task.setOption(Task::SZK_TRANS_ENCRYPT, ParamInt(request, "enc_port", 0) >= 1);
	const std::string target = ParamString(request, "target_id", "");
	if (!task.setTargetId(target)) {
		VLOG_ERR("target[%s] set failed", target.c_str());
		return 0;
	}
	return 1;
}

// Adds the error answer that LoadTaskAndRepositoryByRequest leaves out on some paths. It is set
// after the inner call, also where LoadRepositoryByRequest has already reported a code.
bool WebApiLoadTaskAndRepository(Task &task, Repository &repository, const VEXO::APIRequest *request,
				 VEXO::APIResponse *response, const char *file, int line)
{
	if (LoadTaskAndRepositoryByRequest(task, repository, request, response))
		return true;
	// Logged under the file and line passed in, so the entry points at the caller and not at this
	// helper.
	VLOG_AS(LOG_ERR, file, line, "task and repo load failed");
	response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
	return false;
}

namespace {

// The target's link key rule: no key on the target, or the task's key byte for byte.
int link_key_holds(const Repository &repository, const Task &task, const std::string &targetId)
{
	const std::shared_ptr<TargetManager> tm = TargetManager::factory(repository);
	TargetInfo info;
	// setTask() comes before getTargetInfo(), and a failure in either counts as a rule that does
	// not hold.
	if (!tm || !tm->setTask(task) || !tm->getTargetInfo(targetId, info))
		return 0;
	return !info.hasLinkKey() || info.getLinkKey() == task.getLinkKey();
}

// The backup tasks of the repository's target.
std::list<Task> tasks_of(int repositoryId, const std::string &targetId)
{
	std::list<Task> all, out;
	// A failed listing looks the same to the callers as a target without tasks: both give an empty
	// list.
	if (!Task::list(all))
		return out;
	for (const Task &t : all)
		if (t.getRepositoryId() == repositoryId && t.getTargetId() == targetId)
			out.push_back(t);
	return out;
}

} // namespace

// A negative taskId or an empty targetId leaves no pair to compare and gives 1. A task or
// repository that cannot be loaded gives 0, the same value as a key mismatch.
int CheckLinkKey(int repositoryId, const std::string &targetId, int taskId)
{
	if (taskId < 0 || targetId.empty())
		return 1;
	Task task;
	Repository repository;
	if (!task.load(taskId) || !repository.load(repositoryId))
		return 0;
	return link_key_holds(repository, task, targetId);
}

std::list<int> GetTaskIdByTarget(int repositoryId, const std::string &targetId)
{
	std::list<int> ids;
	for (const Task &t : tasks_of(repositoryId, targetId))
		ids.push_back(t.getId());
	return ids;
}

std::list<std::string> GetTaskNameByTarget(int repositoryId, const std::string &targetId, const std::string &linkKey)
{
	std::list<std::string> names;
	// An empty linkKey switches the filter off, so the names of all the target's tasks are
	// returned.
	for (const Task &t : tasks_of(repositoryId, targetId))
		if (linkKey.empty() || t.getLinkKey() == linkKey)
			names.push_back(t.getName());
	return names;
}

// Returns 0 when the destination is usable, otherwise a web API error code. detail is written only
// for an unreachable rsync destination whose status text parses as a JSON object, and is left as
// it was in other cases.
int CheckDestStatus(Repository &repository, Task &task, std::string &detail)
{
	const std::shared_ptr<TargetManager> tm = TargetManager::factory(repository);
	if (!tm || !tm->setTask(task))
		return WEBAPI_BACKUP_ERR_FAILED;
	std::string text;
	const int status = tm->getConnectStatus(text);
	// These two statuses are reported through the manager's own error. Of the rest only -1 goes on
	// to the checks by transfer and target type; for example, status 1 returns 0 below.
	if (status == 2 || status == 6)
		return WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_FAILED);
	if (status != -1)
		return 0;
	const std::string transfer = repository.getTransferType();
	if (is_rsync(transfer)) {
		const int code = WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_FAILED);
		if (code == WEBAPI_BACKUP_ERR_DEST_UNREACHABLE) {
			Json::CharReaderBuilder b;
			std::unique_ptr<Json::CharReader> reader(b.newCharReader());
			Json::Value failures;
			if (reader->parse(text.data(), text.data() + text.size(), &failures, nullptr) &&
			    failures.isObject()) {
				// getMemberNames() returns its own list of keys, so the values can be replaced
				// during the loop. Each value goes in as a manager error number and comes out as a
				// web API code under the same name.
				for (const std::string &name : failures.getMemberNames())
					failures[name] = WebApiErrGet(JsonInt(failures[name]), WEBAPI_BACKUP_ERR_FAILED);
				detail = JsonCompact(failures);
			}
		}
		return code;
	}
	// From here on the type decides the fallback code: ERR_FAILED for cloud and
	// ERR_DEST_UNREACHABLE for a remote image. Any remaining kind gets ERR_DEST_UNREACHABLE
	// without asking the manager.
	if (repository.getTargetType() == Repository::SZV_TARGET_CLOUD)
		return WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_FAILED);
	if (transfer == Repository::SZV_TRANS_IMAGE_REMOTE)
		return WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_DEST_UNREACHABLE);
	return WEBAPI_BACKUP_ERR_DEST_UNREACHABLE;
}
