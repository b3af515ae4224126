/*
 * Loads the firewall rules of one adapter from its .conf file and returns their number. The known
 * services are enumerated first, because read_rule drops service ids that are not among them. Then
 * each section is read into a hash of its own and becomes either the adapter's policy or one rule
 * at the end of the chain. A section that can't be used is logged or skipped without failing the
 * load. *ppAdapter is set only on success, and the caller then frees it with VEXOFwRuleListFree.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service_port/service_conf_internal.h"
#include "firewall_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

// Error code left behind when the services or the section names can't be read.
constexpr int kErrFirewallInfo = 0x8000;

using RulePtr = std::unique_ptr<VEXO_FW_RULES, vexo::service::Releaser<VEXOFwRuleFree>>;
using AdapterPtr = std::unique_ptr<VEXO_FW_ADAPTER, vexo::service::Releaser<VEXOFwRuleListFree>>;

// The rule of a "RULE_%d" section, or nullptr when the section is not a usable rule.
RulePtr read_rule(const char *name, const VLIBSZHASH *keys, VEXO_FW_SERVICE *services)
{
	const char *ports = VLIBCSzHashGetValue(keys, "ports");
	const char *enabled = VLIBCSzHashGetValue(keys, "enabled");
	const char *source = VLIBCSzHashGetValue(keys, "source");
	const char *protocol = VLIBCSzHashGetValue(keys, "protocol");
	const char *allow = VLIBCSzHashGetValue(keys, "allow");
	// All five keys are required; there is no default for a missing one.
	if (!ports || !enabled || !source || !protocol || !allow) {
		VLOG_ERR("Failed to get rule field");
		return nullptr;
	}
	int number = 0;
	// The caller tests only the first four letters, so a name such as "RULES" gets this far and is
	// rejected here, while "RULE_12" gives 12.
	const int ret = std::sscanf(name, "RULE_%d", &number);
	if (ret != 1) {
		VLOG_ERR("Failed to parse id from '%s', ret = %d", name, ret);
		return nullptr;
	}
	// A rule with no known service left is dropped without a log line and isn't counted.
	const std::string filtered = vexo::fw::filter_services(ports, services);
	if (filtered.empty())
		return nullptr;
	VEXO_FW_RULES *raw = nullptr;
	if (VEXOFwBufRuleInit(&raw) != 0)
		throw std::bad_alloc();
	RulePtr rule(raw);
	// The buffer from VEXOFwBufRuleInit holds VEXO_FW_RULE_SERVICES_SIZE bytes with the
	// terminator, so a text of exactly that length already needs the bigger one.
	if (filtered.size() >= VEXO_FW_RULE_SERVICES_SIZE) {
		char *bigger = static_cast<char *>(std::realloc(rule->services, filtered.size() + 1));
		if (!bigger)
			throw std::bad_alloc();
		rule->services = bigger;
	}
	std::strcpy(rule->services, filtered.c_str());
	rule->number = number;
	rule->enabled = std::atoi(enabled) != 0 ? 1 : 0;
	vexo::service::copy_field(rule->source, source);
	// Zero, negative and non-numeric protocols all become 1.
	rule->protocol = std::atoi(protocol) > 0 ? std::atoi(protocol) : 1;
	rule->allow = std::atoi(allow);
	return rule;
}

} // namespace

extern "C" int VEXOFwRuleGetByAdapter(const char *szDir, const char *szAdapter, VEXO_FW_ADAPTER **ppAdapter)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szDir && szAdapter && ppAdapter, -1);
		const std::string path = std::string(szDir) + "/" + szAdapter + ".conf";
		AdapterPtr adapter(static_cast<VEXO_FW_ADAPTER *>(std::calloc(1, sizeof(VEXO_FW_ADAPTER))));
		if (!adapter)
			throw std::bad_alloc();
		vexo::service::copy_field(adapter->name, szAdapter);
		// An adapter without a file is no error: the caller gets an adapter with just its name and
		// no rules, which still has to be freed.
		if (!vexo::across([&] { return VLIBCFileExist(path.c_str()); })) {
			*ppAdapter = adapter.release();
			return 0;
		}
		// The log line comes first, while VLIBCErrGet still gives the code of the failed call;
		// VERR then replaces it.
		auto fail = [&] {
			VLOG_ERR("Failed to enum firewall info of %s, errno=0x%X", path.c_str(), VLIBCErrGet());
			VERR(kErrFirewallInfo);
			return -1;
		};
		VEXO_FW_SERVICE *rawServices = nullptr;
		const int nServices = VEXOFwServiceEnum(&rawServices);
		vexo::fw::ServiceListPtr services(rawServices);
		if (nServices <= 0) {
			VLOG_ERR("Failed to enum services, ret=%d", nServices);
			return fail();
		}
		vexo::service::ListPtr names = vexo::service::new_list();
		const int nSections = vexo::service::fill(names, [&](auto **pp) { return VLIBCFileEnumSection(path.c_str(), pp); });
		if (nSections < 0)
			return fail();
		int nRules = 0;
		// Points at the link to fill next, so rules are appended in section order without walking
		// the chain.
		VEXO_FW_RULES **tail = &adapter->rules;
		for (int i = 0; i < nSections; i++) {
			const char *name = names->pszItem[i];
			vexo::service::HashPtr keys = vexo::service::new_hash();
			const int nFields = vexo::service::fill(keys, [&](auto **pp) { return VLIBCFileGetSection(path.c_str(), name, pp); });
			if (nFields <= 0) {
				VLOG_ERR("failed to VLIBCFileGetSection, path: %s, section name: %s, nFields: %d, vexo_error=[%X]\n",
					 path.c_str(), name, nFields, VLIBCErrGet());
				continue;
			}
			if (std::strncmp(name, "ADAPTER", 7) == 0) {
				const char *policy = VLIBCSzHashGetValue(keys.get(), "policy");
				if (policy)
					adapter->policy = std::atoi(policy);
			} else if (std::strncmp(name, "RULE", 4) == 0) {
				RulePtr rule = read_rule(name, keys.get(), services.get());
				if (rule) {
					*tail = rule.release();
					tail = &(*tail)->next;
					nRules++;
				}
			} else
				VLOG_ERR("unknown section name=[%s]", name);
		}
		*ppAdapter = adapter.release();
		return nRules;
	});
}
