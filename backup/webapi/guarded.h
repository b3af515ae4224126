// A handler whose body runs inside the guard: a failure the body did not survive (an exception
// of the JSON library, no memory) answers 4401 instead of crossing into the framework.
//
//   static void TaskList_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response);
//   WEBAPI_GUARDED_HANDLER(TaskList_v1)
//
// A body with another failure code runs through WebApiGuarded.
#pragma once

#include <json/value.h>

#include "error.h"
#include "vexo/guard.hpp"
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
