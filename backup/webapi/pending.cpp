/*
 * Makes the parameter check before the demo check and stops at the first that fails, so a request
 * gets one error only; the list form just builds the null-ended array that the pointer form reads.
 */
#include "pending.h"

#include <vector>

#include "error.h"
#include "util.h"

bool WebApiFirstChecks(VEXO::APIRequest *request, VEXO::APIResponse *response, const char *const *required,
		       bool refuse_demo)
{
	if (!ParamValidate(request, required)) {
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return false;
	}
	if (refuse_demo && request->IsDemoMode()) {
		response->SetError(WEBAPI_ERR_DEMO, Json::Value());
		return false;
	}
	return true;
}

bool WebApiFirstChecks(VEXO::APIRequest *request, VEXO::APIResponse *response,
		       std::initializer_list<const char *> required, bool refuse_demo)
{
	std::vector<const char *> names(required);
	// ParamValidate gets no length, so this null entry is what ends the names.
	names.push_back(nullptr);
	return WebApiFirstChecks(request, response, names.data(), refuse_demo);
}

void WebApiPendingAnswer(VEXO::APIRequest *request, VEXO::APIResponse *response, const char *const *required,
			 bool refuse_demo)
{
	if (WebApiFirstChecks(request, response, required, refuse_demo))
		response->SetError(WEBAPI_ERR_NOT_SUPPORTED, Json::Value());
}
