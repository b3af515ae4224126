// A web API handler called the way the framework's host calls it, for the benchmarks that time
// a handler against its plain counterpart.
#pragma once

#include <sstream>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "host.hpp"

namespace bench {

// The handler's compact answer line for the request info describes.
template <typename Handler> std::string answer_line(const VEXO::APIRequestInfo &info, Handler handler)
{
	VEXO::APIHost host(info);
	handler(&host.request(), &host.response());
	return host.answer();
}

// text as JSON; null when it is none.
inline Json::Value parse_json(const std::string &text)
{
	std::istringstream in(text);
	Json::Value value;
	Json::CharReaderBuilder builder;
	std::string errors;
	if (!Json::parseFromStream(builder, in, &value, &errors))
		return Json::Value();
	return value;
}

} // namespace bench
