// What the repository and target handlers share: a target found at a destination as they
// answer it, the users and groups holding a privilege on a repository (scope 0) or on one of its
// targets (scope 1), and changes that the backup library must judge by the caller's own rights.
#pragma once

#include <functional>
#include <list>
#include <string>

#include <json/value.h>

#include "backup/target.hpp"
#include "backup/user.hpp"
#include "util.h"
#include "webapi/webapi.hpp"

// A target found at a destination: "target_id", "support_multi_version", and "task_name" and
// "host_name" each only when not empty.
Json::Value FoundTargetJson(const VEXO::Backup::TargetInfo &target);

// The holders named by an array of pairs [id, kind], in array order: kind "group" gives a
// group, any other kind a user; the id reads as unsigned. Elements that are no array are left
// out.
std::list<VEXO::Backup::UserInfo> PrivilegedUsersFromPairs(const Json::Value &pairs);

// One page of the holders (privileged) or of the accounts without the privilege into answer:
// 0, or the code to answer (the mapped library error when the holders cannot be listed, 4401
// when the page cannot be made).
int PrivilegedUserPage(VEXO::Backup::TargetManager &manager, int scope, const std::string &targetId,
		       bool privileged, const USER_LIST_PARAM &param, Json::Value &answer);

// Runs change under the login user's identity, so that the library judges it by the caller's
// rights, and answers: success with no data when change is true, else the mapped error of the
// manager. When that identity cannot be taken nothing runs: the failure is logged as "be user
// %u failed" at the caller's file and line and 4401 answered (going on as root would judge the
// change by root's rights).
void AnswerAsLoginUser(const VEXO::APIRequest *request, VEXO::APIResponse *response,
		       const VEXO::Backup::TargetManager &manager, const std::function<bool()> &change,
		       const char *file, int line);
