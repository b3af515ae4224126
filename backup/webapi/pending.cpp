#include "pending.h"

#include "util.h"

namespace {

constexpr int kMissingParameter = 4400;
constexpr int kDemoMode = 116;
constexpr int kNotSupported = 103;

} // namespace

void WebApiPendingAnswer(VEXO::APIRequest *request, VEXO::APIResponse *response, const char *const *required,
			 bool refuse_demo)
{
	if (!ParamValidate(request, required))
		response->SetError(kMissingParameter, Json::Value());
	else if (refuse_demo && request->IsDemoMode())
		response->SetError(kDemoMode, Json::Value());
	else
		response->SetError(kNotSupported, Json::Value());
}
