/*
 * Carries a request's data into the object the handler reads, and afterwards turns what the
 * handler left in the response into one JSON text. It reaches the private fields of both objects
 * as their friend.
 */
#include "host.hpp"

#include <memory>
#include <sstream>

#include <json/writer.h>

namespace VEXO {

APIHost::APIHost(const APIRequestInfo &info)
{
	request_.params_ = info.params;
	request_.demo_ = info.demo;
	request_.uid_ = info.uid;
	request_.user_ = info.user;
	request_.lang_ = info.lang;
}

std::string compact_json(const Json::Value &value)
{
	Json::StreamWriterBuilder builder;
	builder["indentation"] = "";
	builder["emitUTF8"] = true;
	return Json::writeString(builder, value);
}

std::string APIHost::answer() const
{
	Json::Value out(Json::objectValue);
	switch (response_.answer_) {
	case APIResponse::Answer::Success:
		out["success"] = true;
		out["data"] = response_.value_;
		break;
	case APIResponse::Answer::Error: {
		out["success"] = false;
		Json::Value &error = out["error"] = Json::Value(Json::objectValue);
		error["code"] = response_.code_;
		// Null data is left out, so code 5 alone gives {"error":{"code":5},"success":false}; a
		// success keeps "data" even when null.
		if (!response_.value_.isNull())
			error["data"] = response_.value_;
		break;
	}
	case APIResponse::Answer::None:
		out["success"] = false;
		out["no_answer"] = true;
		break;
	}
	return compact_json(out);
}

} // namespace VEXO
