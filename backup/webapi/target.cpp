// "VEXO.Backup.Target", "VEXO.Backup.Target.Owner" and "VEXO.Backup.Target.PrivilegedUser":
// making, finding and deleting the backup sets of a repository, their properties and used space,
// a proposed folder for a new one, and who owns a target and who holds a privilege on it. Every
// target operation goes through the repository's target manager.
#include <syslog.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "error.h"
#include "handlers.h"
#include "manager_common.h"
#include "param.h"
#include "task_info.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

using VEXO::Backup::BackupProgress;
using VEXO::Backup::BasicCache;
using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::TargetInfo;
using VEXO::Backup::TargetManager;
using VEXO::Backup::TargetProperty;
using VEXO::Backup::UserInfo;

namespace {

// The privilege and owner operations of the target manager name a target with this scope.
constexpr int kScopeTarget = 1;

// The link key new targets get: a setting of this appliance, empty when it is not set.
constexpr const char *kSettings = "/etc/vexoinfo.conf";
constexpr const char *kLinkKeySetting = "backup_target_link_key";

std::string configured_link_key()
{
	char value[1024] = "";
	// A result of 0 or less gives an empty key, and TargetCreate goes on with it, so the setting
	// is optional.
	if (VLIBCFileGetKeyValue(kSettings, kLinkKeySetting, value, sizeof value, 0) <= 0)
		return "";
	return value;
}

} // namespace

WEBAPI_DEFINE_HANDLER(TargetCreate_v1, .required = {"repo_id", "name", "source"}, .refuses_demo = true)
{
	// The factory may return no manager, so the pointer is tested before init is called on it;
	// both failures give the same code.
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(ParamInt(request, "repo_id", 0));
	if (!manager || !manager->init())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	// "name" and "source" are required but not passed on: the target is made as "fake".
	if (manager->createTarget("fake", configured_link_key(), request->GetLoginUID()).empty())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(TargetSet_v1, .required = {"repo_id", "target_id"}, .refuses_demo = true)
{
	Json::Value result(Json::objectValue);
	result["repo_id"] = ParamInt(request, "repo_id", 0);
	result["target_id"] = ParamString(request, "target_id", "");
	response->SetSuccess(result);
}

namespace {

// Removes the tasks of this appliance that back up to the target, with their last result and
// progress; a failure is logged and the deletion goes on.
void remove_target_tasks(int repositoryId, const std::string &targetId)
{
	bool failed = false;
	for (int id : GetTaskIdByTarget(repositoryId, targetId)) {
		Task task;
		// A task that cannot be loaded or removed is skipped, and the loop goes on with the
		// others.
		if (!task.load(id)) {
			VLOG_ERR("load task id %d fail", id);
			failed = true;
			continue;
		}
		if (!task.remove()) {
			VLOG_ERR("task: %s delete fail", task.getName().c_str());
			failed = true;
			continue;
		}
		// The log entry and the clean-up come after a successful removal, so a task that could not
		// be removed keeps its last result and progress. The entry is written from the task object
		// still held in memory.
		VEXO::Backup::writeLogTaskDelete(task);
		BackupProgress::removeLastBackupResult(id);
		BackupProgress::removeProgressFile(id);
	}
	if (failed)
		VLOG_ERR("task delete fail");
}

// The log text of a target that no task of this appliance uses.
std::string describe_target(TargetManager &manager, const std::string &targetId)
{
	// The text grows with what can be learned: empty if the manager cannot start, the id alone if
	// the target gives no information, otherwise the id and the fields that are filled. A target
	// "T1" with owner "ann" and no task name or host gives "id: T1, task-owner: ann".
	if (!manager.init())
		return "";
	std::string text = "id: " + targetId;
	TargetInfo info;
	if (!manager.getTargetInfo(targetId, info))
		return text;
	if (!info.getOwnerName().empty())
		text += ", task-owner: " + info.getOwnerName();
	if (!info.getTaskName().empty())
		text += ", task-name: " + info.getTaskName();
	if (!info.getSourceHostName().empty())
		text += ", source-host: " + info.getSourceHostName();
	return text;
}

} // namespace

WEBAPI_DEFINE_HANDLER(TargetDelete_v1, .required = {"repo_id", "target_id"}, .refuses_demo = true,
		      .path_names = {"target_id"})
{
	const int repositoryId = ParamInt(request, "repo_id", 0);
	const std::string targetId = ParamString(request, "target_id", "");
	Repository repository;
	// The repository is loaded beside the manager because the log entries below need it.
	if (!repository.load(repositoryId))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(repositoryId);
	if (!manager || !manager->init())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	// The names are read before any task is removed, since they are wanted for the log afterwards.
	const std::list<std::string> names = GetTaskNameByTarget(repositoryId, targetId, "");
	std::string text;
	if (!names.empty()) {
		std::string status;
		// Every task is tested before the first is removed, so one busy task refuses the whole
		// request while nothing has changed yet.
		for (int id : GetTaskIdByTarget(repositoryId, targetId))
			if (IsTaskBusy(id, status))
				return WebApiFail(response, WEBAPI_BACKUP_ERR_FETCH_STATUS_2);
		remove_target_tasks(repositoryId, targetId);
		ListToString(names, text);
	} else {
		// With no task here to name, the log text comes from the target itself, and so must be
		// built before the target is removed.
		text = describe_target(*manager, targetId);
	}
	VEXO::Backup::writeLogTargetDelete(text, repository);
	// Tasks removed above are not restored if this fails. Once none is left, a repeated request
	// finds no names and describes the target through describe_target instead. A failure adds a
	// second log entry to the one already written.
	if (!manager->removeTarget(targetId)) {
		WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
		VEXO::Backup::writeLogTargetDeleteFailed(text, repository);
		return;
	}
	// The cache goes only after the target is gone; when the removal fails it is kept.
	BasicCache::removeCache(repositoryId, targetId);
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(TargetFind_v1, .required = {"transfer_type", "target_type"}, .refuses_demo = true)
{
	Repository repository;
	bool changed = false;
	// The repository is built from the request's settings and is not loaded by an id, so targets
	// can be searched for at a destination given only by its settings.
	if (!SetRepositoryByRequest(repository, request, changed, true))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(repository);
	Task task;
	// The task exists only to carry the transfer settings to the manager. It is filled before
	// setTask and must be set before browseTarget, which uses the manager as configured here.
	TransferEncryptionSet(task, repository, ParamInt(request, "enc_port", 0));
	if (!manager || !manager->setTask(task))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	std::list<TargetInfo> targets;
	if (!manager->browseTarget(targets))
		return WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
	Json::Value result(Json::objectValue);
	// The array is made up front so that a search without finds answers an empty list and not
	// null.
	Json::Value &list = result["target_list"] = Json::Value(Json::arrayValue);
	for (const TargetInfo &t : targets)
		list.append(FoundTargetJson(t));
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(TargetGetCandidateDir_v1)
{
	Json::Value result(Json::objectValue);
	// These values are the answer when no manager can be made, which counts as success here:
	// status 0 and no proposed folder.
	result["deststatus"] = 0;
	result["candidate_dir"] = "";
	std::shared_ptr<TargetManager> manager;
	// With "repo_id" the folder is proposed for a stored repository, otherwise for one described
	// by the request's own settings.
	if (request->HasParam("repo_id")) {
		manager = TargetManager::factory(ParamInt(request, "repo_id", -1));
	} else {
		Repository repository;
		bool changed = false;
		if (!SetRepositoryByRequest(repository, request, changed, true))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
		manager = TargetManager::factory(repository);
	}
	if (!manager)
		return response->SetSuccess(result);
	// From here on a manager exists, and its failures are answered as errors. It must be started
	// before its connection status is asked for.
	if (!manager->init())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	std::string message;
	const int status = manager->getConnectStatus(message);
	// Only -1 ends the request. Any other status is passed on to the caller, and a folder is still
	// asked for. The message that comes with the status is not sent.
	if (status == -1)
		return WebApiFail(response, WEBAPI_BACKUP_ERR_DEST_UNREACHABLE);
	result["deststatus"] = status;
	std::string dir;
	if (!manager->getCandidateDir(dir))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	result["candidate_dir"] = dir;
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(TargetGetProperty_v1, .required = {"repo_id", "target_id"}, .path_names = {"target_id"})
{
	// The helper is given the response so that it can answer a failure itself; the handler then
	// just returns, as a second answer would conflict with the first.
	const std::shared_ptr<TargetManager> manager = ManagerOfRepositoryId(request, response);
	if (!manager)
		return;
	TargetProperty p;
	if (!manager->getTargetProperty(ParamString(request, "target_id", ""), p))
		return WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
	Json::Value result(Json::objectValue);
	result["task_name"] = p.taskName;
	result["host_name"] = p.hostName;
	result["owner_name"] = p.ownerName;
	// The unsigned type keeps large ids positive: 4294967294 would turn into -2 as a signed 32-bit
	// number.
	result["owner_id"] = static_cast<Json::UInt>(p.ownerUid);
	result["bkp_folder"] = p.backupFolder;
	result["bkp_app"] = p.backupApp;
	result["enable_thum"] = p.enableThumbnail;
	// A size needs 64 bits, since a signed 32-bit number ends just below 2 GiB.
	result["used_size"] = static_cast<Json::Int64>(p.usedSize);
	result["support_change_owner"] = p.supportChangeOwner;
	result["support_edit_white_list"] = p.supportEditWhiteList;
	result["source_ip"] = p.sourceIp;
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(TargetSpaceGet_v1, .required = {"repo_id", "target_id"}, .path_names = {"target_id"})
{
	// Ids below 1 are refused before any repository is looked up, and the default of -1 falls
	// under the same test.
	if (ParamInt(request, "repo_id", -1) < 1)
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	const std::shared_ptr<TargetManager> manager = ManagerOfRepositoryId(request, response);
	if (!manager)
		return;
	Json::Value result(Json::objectValue);
	result["space"] = 0;
	const int64_t size = manager->getTargetUsedSize(ParamString(request, "target_id", ""));
	// A negative size signals failure, so 0 remains a valid answer for a target that uses no
	// space.
	if (size < 0)
		return WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
	result["space"] = static_cast<Json::Int64>(size);
	response->SetSuccess(result);
}

namespace {

// The target manager of the request's repository; false once it answered.
bool owner_manager(const VEXO::APIRequest *request, VEXO::APIResponse *response,
		   std::shared_ptr<TargetManager> &manager)
{
	// Each failure is answered here, by LoadRepositoryByRequest or by the test of the manager, so
	// a caller that gets false must return without answering. On true the manager is not null.
	// Unlike several handlers above, this does not call init.
	Repository repository;
	if (!LoadRepositoryByRequest(repository, request, response))
		return false;
	manager = TargetManager::factory(repository);
	if (!manager)
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	return manager != nullptr;
}

} // namespace

WEBAPI_DEFINE_HANDLER(TargetGetOwner_v1, .required = {"repo_id", "target_id"}, .path_names = {"target_id"})
{
	std::shared_ptr<TargetManager> manager;
	if (!owner_manager(request, response, manager))
		return;
	// The start value is the highest unsigned number, 4294967295 with 32 bits, and not 0, which
	// would be the id of root.
	unsigned uid = static_cast<unsigned>(-1);
	std::string name;
	if (!manager->getOwner(kScopeTarget, ParamString(request, "target_id", ""), uid, name))
		return WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
	Json::Value result(Json::objectValue);
	result["user_name"] = name;
	result["user_uid"] = static_cast<Json::UInt>(uid);
	response->SetSuccess(result);
}

// Who owns a target decides who reaches its backups: refused in demo mode, and judged by the
// caller's own rights.
WEBAPI_DEFINE_HANDLER(TargetSetOwner_v1, .required = {"repo_id", "target_id", "owner_id"}, .refuses_demo = true,
		      .path_names = {"target_id"})
{
	std::shared_ptr<TargetManager> manager;
	if (!owner_manager(request, response, manager))
		return;
	const std::string targetId = ParamString(request, "target_id", "");
	// An id that cannot be read falls back to the highest 32-bit value, so it does not become 0,
	// the id of root.
	const unsigned uid = ParamUInt(request, "owner_id", static_cast<uint32_t>(-1));
	// The change is handed over as a function and is not made here, so that the helper decides
	// when it runs and answers with its result. It captures local variables by reference, so it
	// must run before this handler returns.
	AnswerAsLoginUser(
		request, response, *manager, [&] { return manager->setOwner(kScopeTarget, targetId, uid); },
		VEXO_SRC_FILE, __LINE__);
}

WEBAPI_DEFINE_HANDLER(TargetPrivilegedUserList_v1, .required = {"repo_id", "privileged_user", "type", "target_id"},
		      .path_names = {"target_id"})
{
	// The required "privileged_user" and "type" are not read here; the whole request goes to the
	// helper. The scope and the target id together tell it what the list is about.
	PrivilegedUserListAnswer(request, response, kScopeTarget, ParamString(request, "target_id", ""),
				 VEXO_SRC_FILE, __LINE__);
}

// add and delete: the holders of a privilege decide who may read the target's backups, so the
// change is refused in demo mode and judged by the caller's own rights.
WEBAPI_DEFINE_HANDLER(TargetPrivilegedUserAdd_v1, .required = {"repo_id", "user_id", "target_id"}, .refuses_demo = true,
		      .path_names = {"target_id"})
{
	// Adding and deleting share one helper. The parameter name says where the users are found and
	// the flag gives the direction: here "user_id" and true for adding.
	PrivilegedUserChangeAnswer(request, response, "user_id", true, kScopeTarget,
				   ParamString(request, "target_id", ""), VEXO_SRC_FILE, __LINE__);
}

WEBAPI_DEFINE_HANDLER(TargetPrivilegedUserDel_v1, .required = {"repo_id", "user_list", "target_id"},
		      .refuses_demo = true, .path_names = {"target_id"})
{
	// The counterpart of the add handler: the users come from "user_list", and false takes the
	// privilege away. Scope and target id are passed in the same way, so both act on the same
	// target.
	PrivilegedUserChangeAnswer(request, response, "user_list", false, kScopeTarget,
				   ParamString(request, "target_id", ""), VEXO_SRC_FILE, __LINE__);
}
