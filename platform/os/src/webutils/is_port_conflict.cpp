#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/service_port.h"
#include "vexoos/webutils.hpp"

namespace {

// The firewall's services and the system's port settings.
constexpr int kSources = VLIB_PORT_CHECK_FIREWALL | VLIB_PORT_CHECK_SETTINGS;

} // namespace

// A question that changes nothing: not journalled.
bool WebUtils::IsPortConflict(const char *skip, int first, int last)
{
	return vexo::guard(false, [&] {
		const std::string ports = first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last);
		VEXO_SERVICE_CONF_PORT *conflicts = nullptr;
		const int r = VLIBIsPortConflict(skip ? skip : "", ports.c_str(), "tcp", kSources, &conflicts);
		VEXOServiceConfPortsFree(conflicts);
		if (r < 0)
			VLOG_ERR("VLIBIsPortConflict(%s) failed " VERR_FMT, ports.c_str(), VERR_ARGS);
		return r == 1;
	});
}
