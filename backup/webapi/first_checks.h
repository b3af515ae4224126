// A handler's row and the checks every handler makes first, in their order: a missing required
// parameter answers 4400, then, for a handler that changes something, demo mode answers 116, then
// a parameter that must name one path component and does not answers 4400, each with null data.
#pragma once

#include "error.h"
#include "webapi/webapi.hpp"

// What a handler declares next to its body (handler.h). A list of names ends at its first null
// entry; the last entry always stays null.
struct WebApiPolicy {
	static constexpr int kMaxNames = 4;
	// Checked with ParamValidate before anything is read.
	const char *required[kMaxNames + 1] = {};
	bool refuses_demo = false;
	// Parameters the library builds paths from: each must be one path component.
	const char *path_names[kMaxNames + 1] = {};
	// The answer when the body fails where it cannot go on (an exception of the JSON library, no
	// memory).
	int failure = WEBAPI_BACKUP_ERR_FAILED;
};

// True when the request passes the checks of the row, else false once it answered.
bool WebApiFirstChecks(VEXO::APIRequest *request, VEXO::APIResponse *response, const WebApiPolicy &policy);

// An error answer with null data.
void WebApiFail(VEXO::APIResponse *response, int code);
