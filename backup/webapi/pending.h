// Handlers whose work is still to come. Such a handler already makes the checks every handler
// makes first, in their order: a missing required parameter answers 4400, then, for a handler
// that changes something, demo mode answers 116; otherwise it answers that the method is not
// supported (103), each with null data.
//
//   WEBAPI_PENDING(TaskBackup_v1, true, "task_id")   // handler, refuses demo mode, required names
#pragma once

#include <initializer_list>

#include "webapi/webapi.hpp"

// The checks every handler makes first: true when the request passes them, else false once it
// answered 4400 (a name of required, ended by a null entry, is missing) or 116 (demo mode, for a
// handler that refuses it).
bool WebApiFirstChecks(VEXO::APIRequest *request, VEXO::APIResponse *response, const char *const *required,
		       bool refuse_demo);
// The same with the required names given in place.
bool WebApiFirstChecks(VEXO::APIRequest *request, VEXO::APIResponse *response,
		       std::initializer_list<const char *> required, bool refuse_demo);

void WebApiPendingAnswer(VEXO::APIRequest *request, VEXO::APIResponse *response, const char *const *required,
			 bool refuse_demo);

#define WEBAPI_PENDING(handler, refuse_demo, ...)                                              \
	void handler(VEXO::APIRequest *request, VEXO::APIResponse *response)                   \
	{                                                                                       \
		static const char *const required[] = {__VA_ARGS__ __VA_OPT__(, ) nullptr};     \
		WebApiPendingAnswer(request, response, required, (refuse_demo));               \
	}
