/*
 * Records the handler's answer for APIHost to read later; a second answer replaces the first, and
 * the output switch is independent.
 */
#include "webapi/webapi.hpp"

namespace VEXO {

void APIResponse::SetSuccess(const Json::Value &value)
{
	answer_ = Answer::Success;
	value_ = value;
	code_ = 0;
}

void APIResponse::SetError(int code, const Json::Value &data)
{
	answer_ = Answer::Error;
	value_ = data;
	code_ = code;
}

void APIResponse::SetEnableOutput(bool on)
{
	output_ = on;
}

} // namespace VEXO
