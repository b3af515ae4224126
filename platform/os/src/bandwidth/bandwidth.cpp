// The bandwidth library's global limits: one family, its functions in one source.
#include <cstdio>
#include <string>

#include "journal/journal.h"
#include "journal/state.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/bandwidth.h"

namespace {

// The get and the set both ask this first, so a record path is built only for one of these three
// protocols.
bool known(int protocol)
{
	return protocol == VEXO_BANDWIDTH_WEBDAV || protocol == VEXO_BANDWIDTH_FTP || protocol == VEXO_BANDWIDTH_RSYNC;
}

// Each protocol has a file of its own, named by its decimal value, so setting one leaves the
// limits of the others alone.
std::string record_path(int protocol)
{
	return "/var/lib/vexoos/bandwidth/" + std::to_string(protocol);
}

} // namespace

extern "C" int VEXOBandwidthGlobalConfGet(int protocol, VEXO_BANDWIDTH_GLOBAL *pConf)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOBandwidthGlobalConfGet", std::to_string(protocol));
		VCHECK_PARAM(known(protocol) && pConf, -1);
		// A missing file reads as no pairs, so a protocol that was never set comes back disabled,
		// with zero limits and an empty plan, and the call still succeeds.
		const vexo::os::State s = vexo::os::state_read(record_path(protocol).c_str());
		*pConf = VEXO_BANDWIDTH_GLOBAL{};
		pConf->protocol = protocol;
		pConf->isEnabled = vexo::os::state_int(s, "enabled", 0);
		pConf->uploadLimit = vexo::os::state_int(s, "upload", 0);
		pConf->downloadLimit = vexo::os::state_int(s, "download", 0);
		const auto plan = s.find("plan");
		// A stored plan longer than the field is cut to fit and still terminated.
		std::snprintf(pConf->szPlan, sizeof pConf->szPlan, "%s", plan == s.end() ? "" : plan->second.c_str());
		return 0;
	});
}

extern "C" int VEXOBandwidthGlobalConfSet(const VEXO_BANDWIDTH_GLOBAL *pConf)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOBandwidthGlobalConfSet", pConf ? std::to_string(pConf->protocol) : "(null)",
			     pConf ? std::to_string(pConf->isEnabled) : "", pConf ? vexo::os::arg(pConf->szPlan) : "");
		// The null test must come first, as the later terms read the record. A quote or line break
		// in the plan would spoil its key="value" line, so line_safe refuses them.
		VCHECK_PARAM(pConf && known(pConf->protocol) && vexo::os::line_safe(pConf->szPlan), -1);
		// The file is replaced whole, so all four keys have to be given on each call.
		if (const int code = vexo::os::state_write(record_path(pConf->protocol).c_str(),
							   {{"enabled", std::to_string(pConf->isEnabled)},
							    {"upload", std::to_string(pConf->uploadLimit)},
							    {"download", std::to_string(pConf->downloadLimit)},
							    {"plan", pConf->szPlan}})) {
			VERR(code);
			return -1;
		}
		return 0;
	});
}
