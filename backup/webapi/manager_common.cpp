/*
 * Turns requests about repositories and their targets into calls on a TargetManager and the
 * results into answers, beside small helpers for found targets and encrypted transfer. Both
 * privilege paths first obtain the manager through ManagerOfRepositoryId and stop when it is
 * empty, since the request is then already answered. A listing goes on under the identity the
 * process already has, while a change passes through AnswerAsLoginUser. No state is kept between
 * calls.
 */
#include "manager_common.h"

#include <syslog.h>

#include "error.h"
#include "param.h"
#include "vexocore/diag.h"
#include "vexoos/privilege.hpp"

using VEXO::Backup::TargetManager;
using VEXO::Backup::UserInfo;

std::shared_ptr<TargetManager> ManagerOfRepositoryId(const VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	VEXO::Backup::Repository repository;
	std::shared_ptr<TargetManager> manager;
	if (repository.load(ParamInt(request, "repo_id", -1)))
		manager = TargetManager::factory(repository);
	if (!manager)
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
	return manager;
}

Json::Value FoundTargetJson(const VEXO::Backup::TargetInfo &target)
{
	Json::Value e(Json::objectValue);
	e["target_id"] = target.getId();
	e["support_multi_version"] = target.getSupportMultiVersion();
	if (!target.getTaskName().empty())
		e["task_name"] = target.getTaskName();
	if (!target.getSourceHostName().empty())
		e["host_name"] = target.getSourceHostName();
	return e;
}

void TransferEncryptionSet(VEXO::Backup::Task &task, const VEXO::Backup::Repository &repository, int encPort)
{
	using VEXO::Backup::Repository;
	const std::string transfer = repository.getTransferType();
	if (transfer == Repository::SZV_TRANS_RSYNC || transfer == Repository::SZV_TRANS_RSYNC_Cairnbox)
		task.setOption(VEXO::Backup::Task::SZK_TRANS_ENCRYPT, encPort >= 1);
}

std::list<UserInfo> PrivilegedUsersFromPairs(const Json::Value &pairs)
{
	std::list<UserInfo> users;
	if (!pairs.isArray())
		return users;
	// For example, [[1026, "group"], [1027], "x"] gives group 1026 and user 1027: a missing kind
	// means a user, and "x" is passed over.
	for (const Json::Value &pair : pairs) {
		if (!pair.isArray())
			continue;
		UserInfo u;
		u.isGroup = pair.size() > 1 && JsonString(pair[1u]) == "group";
		// The index is written 0u because a plain 0 could also be taken as a null member name,
		// which makes the call ambiguous.
		u.id = pair.empty() ? 0 : JsonUInt(pair[0u]);
		users.push_back(u);
	}
	return users;
}

void PrivilegedUserListAnswer(const VEXO::APIRequest *request, VEXO::APIResponse *response, int scope,
			      const std::string &targetId, const char *file, int line)
{
	const bool privileged = ParamBool(request, "privileged_user", false);
	USER_LIST_PARAM param;
	param.type = 11;
	Jason2ListParam(request, param);
	// The type is judged before the repository is loaded, so a request wrong in both answers 4400,
	// not 4401.
	if (param.type == 0) {
		VLOG_AS(LOG_ERR, file, line, "unknown type %s", ParamString(request, "type", "").c_str());
		return response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
	}
	const std::shared_ptr<TargetManager> manager = ManagerOfRepositoryId(request, response);
	if (!manager)
		return;
	std::list<UserInfo> users;
	if (!manager->listPrivilegedUser(scope, targetId, 1, 5, users))
		return response->SetError(WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED), Json::Value());
	Json::Value answer(Json::objectValue);
	const bool listed = privileged ? GetPrivilegedUserList(users, param, answer) != 0
				       : GetNonPrivilegedUserList(users, param, answer);
	if (!listed)
		return response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
	response->SetSuccess(answer);
}

void PrivilegedUserChangeAnswer(const VEXO::APIRequest *request, VEXO::APIResponse *response, const char *name,
				bool add, int scope, const std::string &targetId, const char *file, int line)
{
	const std::shared_ptr<TargetManager> manager = ManagerOfRepositoryId(request, response);
	if (!manager)
		return;
	const std::list<UserInfo> users = PrivilegedUsersFromPairs(request->GetParam(name, Json::Value()));
	// The lambda captures locals by reference, which holds because AnswerAsLoginUser runs it
	// before returning. The manager and the users are ready by then, so only the change itself
	// runs as the login user.
	AnswerAsLoginUser(
		request, response, *manager,
		[&] {
			return add ? manager->addPrivilegedUser(scope, targetId, users)
				   : manager->removePrivilegedUser(scope, targetId, users);
		},
		file, line);
}

void AnswerAsLoginUser(const VEXO::APIRequest *request, VEXO::APIResponse *response, const TargetManager &manager,
		       const std::function<bool()> &change, const char *file, int line)
{
	const uid_t uid = request->GetLoginUID();
	bool done = false;
	{
		// The inner block bounds the life of privilege: it is destroyed as soon as change has run,
		// before the result is answered below.
		ProcessPrivilege privilege;
		if (!privilege.BeUser(uid)) {
			VLOG_AS(LOG_ERR, file, line, "be user %u failed", static_cast<unsigned>(uid));
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
			return;
		}
		done = change();
	}
	// The error is read from the manager passed in, so change must work on that same manager or
	// the answer would carry an unrelated code.
	if (!done)
		return response->SetError(WebApiErrGet(manager.getError(), WEBAPI_BACKUP_ERR_FAILED), Json::Value());
	response->SetSuccess(Json::Value());
}
