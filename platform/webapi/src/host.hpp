// The framework's own side of the request and response objects: how a request is put together
// before the handler runs and how its answer is read afterwards. Modules never include this.
#pragma once

#include <string>
#include <sys/types.h>

#include <json/value.h>

#include "webapi/webapi.hpp"

namespace VEXO {

// What one request carries, as the host parsed it.
struct APIRequestInfo {
	std::string api;
	int version = 0;
	std::string method;
	Json::Value params{Json::objectValue};
	uid_t uid = 0;
	std::string user = "admin";
	std::string lang = "enu";
	bool demo = false;
};

class APIHost {
public:
	explicit APIHost(const APIRequestInfo &info);

	APIRequest &request() { return request_; }
	APIResponse &response() { return response_; }

	// False when the handler switched the framework's output off.
	bool output_enabled() const { return response_.output_; }
	// The compact answer line (without its newline): {"data":...,"success":true},
	// {"error":{"code":N[,"data":...]},"success":false} or {"no_answer":true,"success":false}.
	std::string answer() const;

private:
	APIRequest request_;
	APIResponse response_;
};

// Compact JSON text, members in sorted order, UTF-8 written as it is.
std::string compact_json(const Json::Value &value);

} // namespace VEXO
