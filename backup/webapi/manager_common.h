// What the repository and target handlers share: a target found at a destination as they
// answer it, the encryption choice of a destination's task, the users and groups holding a
// privilege on a repository (scope 0) or on one of its targets (scope 1), and changes that the
// backup library must judge by the caller's own rights.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "backup/task.hpp"
#include "backup/user.hpp"
#include "util.h"
#include "webapi/webapi.hpp"

// The target manager of the repository "repo_id" (default -1); empty once it answered 4401 (no
// such repository, or no manager for its kind).
std::shared_ptr<VEXO::Backup::TargetManager> ManagerOfRepositoryId(const VEXO::APIRequest *request,
								   VEXO::APIResponse *response);

// A target found at a destination: "target_id", "support_multi_version", and "task_name" and
// "host_name" each only when not empty.
Json::Value FoundTargetJson(const VEXO::Backup::TargetInfo &target);

// The encrypted-transfer choice of a task for the repository: for the rsync kinds only, set
// when encPort is 1 or more and cleared otherwise.
void TransferEncryptionSet(VEXO::Backup::Task &task, const VEXO::Backup::Repository &repository, int encPort);

// The holders named by an array of pairs [id, kind], in array order: kind "group" gives a
// group, any other kind a user; the id reads as unsigned. Elements that are no array are left
// out.
std::list<VEXO::Backup::UserInfo> PrivilegedUsersFromPairs(const Json::Value &pairs);

// Answers a holder list of scope 0 (the repository "repo_id") or 1 (its target targetId), once
// the parameters are checked: one page of the holders when "privileged_user" is true, else of
// the accounts without the privilege. An unknown "type" answers 4400, logged as "unknown type
// %s" at the caller's file and line; no repository or manager 4401; a list the library refuses
// its mapped error.
void PrivilegedUserListAnswer(const VEXO::APIRequest *request, VEXO::APIResponse *response, int scope,
			      const std::string &targetId, const char *file, int line);

// Answers an addition (add) or removal of the holders named by the pairs of the parameter name,
// at scope 0 or 1 as for the list, made as the login user (AnswerAsLoginUser).
void PrivilegedUserChangeAnswer(const VEXO::APIRequest *request, VEXO::APIResponse *response, const char *name,
				bool add, int scope, const std::string &targetId, const char *file, int line);

// Runs change under the login user's identity, so that the library judges it by the caller's
// rights, and answers: success with no data when change is true, else the mapped error of the
// manager. When that identity cannot be taken nothing runs: the failure is logged as "be user
// %u failed" at the caller's file and line and 4401 answered (going on as root would judge the
// change by root's rights).
void AnswerAsLoginUser(const VEXO::APIRequest *request, VEXO::APIResponse *response,
		       const VEXO::Backup::TargetManager &manager, const std::function<bool()> &change,
		       const char *file, int line);
