// The dispatch table as the module holds it, read from the module's own rows (handler_table.h):
// API name after "VEXO.Backup.", version, method, handler, the parameters the handler requires,
// whether it refuses demo mode and the parameters that must each name one path component.
#pragma once

#include <string>
#include <vector>

#include "handler_table.h"

namespace vexo::test::backupapi {

struct ApiRow {
	std::string api;
	int version;
	std::string method;
	std::string handler;
	std::vector<std::string> required;
	bool refuses_demo;
	std::vector<std::string> path_names;
};

inline const std::vector<ApiRow> &api_rows()
{
	static const std::vector<ApiRow> rows = [] {
		const std::string prefix = "VEXO.Backup.";
		std::vector<ApiRow> out;
		for (const WebApiHandlerRow &row : kWebApiHandlerRows) {
			const std::string api = row.api;
			ApiRow r{api.rfind(prefix, 0) == 0 ? api.substr(prefix.size()) : api, row.version, row.method,
				 row.handler, {}, row.policy->refuses_demo, {}};
			for (const char *const *name = row.policy->required; *name; ++name)
				r.required.push_back(*name);
			for (const char *const *name = row.policy->path_names; *name; ++name)
				r.path_names.push_back(*name);
			out.push_back(r);
		}
		return out;
	}();
	return rows;
}

} // namespace vexo::test::backupapi
