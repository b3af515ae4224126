// A request of the handlers' tests, made in their appliance root, and the answer of one that
// succeeded without data.
#pragma once

#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "request_fixture.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

inline const std::string kDone = success();

// The answer line of a request to the API named in full, at version 1 unless given (params a
// JSON text; options such as "--demo" come before the API name); a run that does not end with
// status 0 is a test failure.
inline std::string call(testkit::Sandbox &sb, const std::string &api, int version, const std::string &method,
			const std::string &params, const std::vector<std::string> &options = {})
{
	return request_line(sb, api, version, method, params, options);
}

inline std::string call(testkit::Sandbox &sb, const std::string &api, const std::string &method,
			const std::string &params, const std::vector<std::string> &options = {})
{
	return request_line(sb, api, 1, method, params, options);
}

} // namespace vexo::test::backupapi
