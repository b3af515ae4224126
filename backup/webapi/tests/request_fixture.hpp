// One request through the framework's host (webapi-run) to the module, and the answer lines it
// prints.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/run.hpp"

namespace vexo::test::backupapi {

inline std::string serve(const std::vector<std::string> &request, bool demo = false,
			 const std::string &plugin = BACKUPAPI_SO)
{
	std::vector<std::string> argv = {WEBAPI_RUN, "--plugin", plugin};
	if (demo)
		argv.push_back("--demo");
	argv.insert(argv.end(), request.begin(), request.end());
	const auto r = testkit::run_program(argv);
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

inline std::string error(int code)
{
	return "{\"error\":{\"code\":" + std::to_string(code) + "},\"success\":false}\n";
}

// A success answer with data (compact JSON), or without.
inline std::string success(const std::string &data = "")
{
	return data.empty() ? "{\"data\":null,\"success\":true}\n" : "{\"data\":" + data + ",\"success\":true}\n";
}

} // namespace vexo::test::backupapi
