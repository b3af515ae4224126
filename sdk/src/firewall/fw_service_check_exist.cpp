/*
 * Tells whether any adapter's rules name the given service, stopping at the first file that does.
 * The rules come through VEXOFwRuleGetByAdapter, which has already removed ids of unknown
 * services, so only a currently enumerated service can be found.
 */
#include <string>
#include <vector>

#include "firewall_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VEXOFwServiceCheckExist(const char *szId)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szId != nullptr, -1);
		if (!vexo::across([&] { return VLIBCFileCheckDir(VEXO_FW_RULE_DIR); }))
			return 0;
		std::vector<std::string> names;
		if (!vexo::service::sorted_entries(VEXO_FW_RULE_DIR, names))
			return -1;
		for (const std::string &name : names) {
			// The adapter name is the part before ".conf": "eth0.conf" gives "eth0". Other files
			// are skipped.
			const size_t conf = name.find(".conf");
			if (conf == std::string::npos)
				continue;
			VEXO_FW_ADAPTER *raw = nullptr;
			const int rc = VEXOFwRuleGetByAdapter(VEXO_FW_RULE_DIR, name.substr(0, conf).c_str(), &raw);
			std::unique_ptr<VEXO_FW_ADAPTER, decltype(&VEXOFwRuleListFree)> adapter(raw, VEXOFwRuleListFree);
			// Has to come before adapter is used, since a failed load leaves it null.
			if (rc < 0) {
				VLOG_ERR("Failed to get rule from adaptor" VERR_FMT, VERR_ARGS);
				return -1;
			}
			bool named = false;
			for (const VEXO_FW_RULES *rule = adapter->rules; rule && !named; rule = rule->next)
				for (const std::string &id : vexo::fw::split_services(rule->services).ids)
					named = named || id == szId;
			if (named)
				return 1;
		}
		return 0;
	});
}
