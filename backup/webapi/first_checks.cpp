/*
 * Stops a request at its first failed check, with the error answer already set, so a handler that
 * gets false must return without answering again.
 */
#include "first_checks.h"

#include "param.h"
#include "util.h"

bool WebApiFirstChecks(VEXO::APIRequest *request, VEXO::APIResponse *response, const WebApiPolicy &policy)
{
	if (!ParamValidate(request, policy.required)) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
		return false;
	}
	if (policy.refuses_demo && request->IsDemoMode()) {
		WebApiFail(response, WEBAPI_ERR_DEMO);
		return false;
	}
	// An absent name reaches IsSafeName as an empty string, not as a skipped check.
	for (const char *const *name = policy.path_names; *name; ++name) {
		if (!IsSafeName(ParamString(request, *name, ""))) {
			WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
			return false;
		}
	}
	return true;
}

void WebApiFail(VEXO::APIResponse *response, int code)
{
	response->SetError(code, Json::Value());
}
