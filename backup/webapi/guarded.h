// A handler whose body runs inside the guard: a failure the body did not survive (an exception
// of the JSON library, no memory) answers 4401 instead of crossing into the framework.
//
//   static void TaskList_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response);
//   WEBAPI_GUARDED_HANDLER(TaskList_v1)
//
// A body with another failure code runs through WebApiGuarded. The list handlers also share
// loading the request's task and repository.
#pragma once

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "error.h"
#include "util.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "webapi/webapi.hpp"

#define WEBAPI_GUARDED_HANDLER(name)                                                          \
	void name(VEXO::APIRequest *request, VEXO::APIResponse *response)                      \
	{                                                                                      \
		if (!vexo::guard(false, [&] {                                                  \
			    name##_body(request, response);                                    \
			    return true;                                                       \
		    }))                                                                        \
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());           \
	}

// The body inside the guard: when it lets a failure escape (memory ran out), the request is
// answered with the failure code given instead.
template <class Body> void WebApiGuarded(VEXO::APIResponse *response, int failure, Body &&body)
{
	if (!vexo::guard(false, [&] {
		    body();
		    return true;
	    }))
		response->SetError(failure, Json::Value());
}

// The task and repository of the request (LoadTaskAndRepositoryByRequest); false once the
// request was answered 4400 where the loader did not answer itself. The failure is logged at the
// caller's file and line.
inline bool WebApiLoadTaskAndRepository(VEXO::Backup::Task &task, VEXO::Backup::Repository &repository,
					VEXO::APIRequest *request, VEXO::APIResponse *response, const char *file,
					int line)
{
	if (LoadTaskAndRepositoryByRequest(task, repository, request, response))
		return true;
	VLOG_AS(LOG_ERR, file, line, "task and repo load failed");
	response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
	return false;
}
