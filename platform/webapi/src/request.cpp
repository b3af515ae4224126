/*
 * Answers a handler's questions from the fields that APIHost filled in before the call; values are
 * returned as copies.
 */
#include "webapi/webapi.hpp"

namespace VEXO {

Json::Value APIRequest::GetParam(const std::string &name, const Json::Value &def) const
{
	if (name.empty())
		return params_;
	// Searching by begin and end adds no member; a parameter that is present but null is returned
	// as null, not as def.
	const Json::Value *found = params_.find(name.data(), name.data() + name.size());
	return found ? *found : def;
}

bool APIRequest::HasParam(const std::string &name) const
{
	return params_.find(name.data(), name.data() + name.size()) != nullptr;
}

bool APIRequest::IsDemoMode() const
{
	return demo_;
}

uid_t APIRequest::GetLoginUID() const
{
	return uid_;
}

std::string APIRequest::GetLoginUserName() const
{
	return user_;
}

std::string APIRequest::GetUILanguage() const
{
	return lang_;
}

} // namespace VEXO
