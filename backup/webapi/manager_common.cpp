#include "manager_common.h"

#include <syslog.h>

#include "error.h"
#include "param.h"
#include "vexocore/diag.h"
#include "vexoos/privilege.hpp"

using VEXO::Backup::TargetManager;
using VEXO::Backup::UserInfo;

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

std::list<UserInfo> PrivilegedUsersFromPairs(const Json::Value &pairs)
{
	std::list<UserInfo> users;
	if (!pairs.isArray())
		return users;
	for (const Json::Value &pair : pairs) {
		if (!pair.isArray())
			continue;
		UserInfo u;
		u.isGroup = pair.size() > 1 && JsonString(pair[1u]) == "group";
		u.id = pair.empty() ? 0 : JsonUInt(pair[0u]);
		users.push_back(u);
	}
	return users;
}

int PrivilegedUserPage(TargetManager &manager, int scope, const std::string &targetId, bool privileged,
		       const USER_LIST_PARAM &param, Json::Value &answer)
{
	std::list<UserInfo> users;
	if (!manager.listPrivilegedUser(scope, targetId, 1, 5, users))
		return WebApiErrGet(manager.getError(), WEBAPI_BACKUP_ERR_FAILED);
	answer = Json::Value(Json::objectValue);
	const bool listed = privileged ? GetPrivilegedUserList(users, param, answer) != 0
				       : GetNonPrivilegedUserList(users, param, answer);
	return listed ? 0 : WEBAPI_BACKUP_ERR_FAILED;
}

void AnswerAsLoginUser(const VEXO::APIRequest *request, VEXO::APIResponse *response, const TargetManager &manager,
		       const std::function<bool()> &change, const char *file, int line)
{
	const uid_t uid = request->GetLoginUID();
	bool done = false;
	{
		ProcessPrivilege privilege;
		if (!privilege.BeUser(uid)) {
			VLOG_AS(LOG_ERR, file, line, "be user %u failed", static_cast<unsigned>(uid));
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
			return;
		}
		done = change();
	}
	if (!done)
		return response->SetError(WebApiErrGet(manager.getError(), WEBAPI_BACKUP_ERR_FAILED), Json::Value());
	response->SetSuccess(Json::Value());
}
