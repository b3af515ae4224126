// How a handler is entered. WEBAPI_DEFINE_HANDLER defines the exported handler from its row
// (first_checks.h) and the body that follows it: the handler makes the row's first checks, then
// runs the body inside the guard, and a failure the body did not survive (an exception of the JSON
// library, no memory) answers the row's failure code instead of crossing into the framework. Only
// the process the framework called answers so: a forked worker never answers the request.
//
//   WEBAPI_DEFINE_HANDLER(TaskCancel_v1, .required = {"task_id"}, .refuses_demo = true)
//   {
//           ... the body, with request and response ...
//   }
//
// The row is webapi_policy::<handler>, with external linkage so that the table of rows
// (handler_table.h) can name it; handlers.h declares both with WEBAPI_DECLARE_HANDLER.
#pragma once

#include "first_checks.h"
#include "webapi/webapi.hpp"

using WebApiBody = void (*)(VEXO::APIRequest *request, VEXO::APIResponse *response);

// The entry of every handler; file and line are the handler's, for the no-memory error state.
void WebApiEnter(const WebApiPolicy &policy, VEXO::APIRequest *request, VEXO::APIResponse *response, WebApiBody body,
		 const char *file, int line);

#define WEBAPI_DECLARE_HANDLER(name)                                                               \
	void name(VEXO::APIRequest *request, VEXO::APIResponse *response);                         \
	namespace webapi_policy {                                                                   \
	extern const WebApiPolicy name;                                                             \
	}

#define WEBAPI_DEFINE_HANDLER(name, ...)                                                           \
	namespace webapi_policy {                                                                   \
	extern const WebApiPolicy name;                                                             \
	constexpr WebApiPolicy name{__VA_ARGS__};                                                   \
	static_assert(!name.required[WebApiPolicy::kMaxNames] && !name.path_names[WebApiPolicy::kMaxNames], \
		      #name ": a list of names holds at most WebApiPolicy::kMaxNames");               \
	}                                                                                           \
	static void name##_body(VEXO::APIRequest *request, VEXO::APIResponse *response);            \
	void name(VEXO::APIRequest *request, VEXO::APIResponse *response)                          \
	{                                                                                           \
		WebApiEnter(webapi_policy::name, request, response, name##_body, __FILE__, __LINE__);  \
	}                                                                                           \
	static void name##_body([[maybe_unused]] VEXO::APIRequest *request,                        \
				[[maybe_unused]] VEXO::APIResponse *response)
