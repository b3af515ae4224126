// The data restore of an image repository: the request's checks and the fork in the request
// process, then the restore's stages (configuration, shared folders, applications) in the
// worker.
#pragma once

#include <sys/types.h>

#include <string>

#include <json/value.h>

#include "backup/repository.hpp"
#include "webapi/webapi.hpp"

// What one restore request asks for.
struct RestoreRequest {
	int taskId = -1; // -1: another system's backup
	VEXO::Backup::Repository repository;
	std::string targetId;
	std::string versionId;
	std::string qcfId;
	std::string conflict;
	Json::Value shares{Json::arrayValue};
	Json::Value apps{Json::arrayValue};
	Json::Value configs{Json::arrayValue};
	Json::Value option{Json::objectValue};
	std::string user;
	std::string language;
};

// The answer of a started restore, the worker's pid as "restore_id", and the worker's record
// as the task "backup" of "@system".
void RestoreStartedAnswer(VEXO::APIResponse *response, pid_t pid, int taskId);

// The checks and the fork; true when the parent answered success (or in the worker once it
// finished). Every other answer is an error.
bool RestoreImageVersion(const RestoreRequest &r, VEXO::APIResponse *response);
