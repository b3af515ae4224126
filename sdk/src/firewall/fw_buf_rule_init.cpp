/*
 * Allocates one zeroed rule together with its zeroed services buffer, so the services text starts
 * out empty. VEXOFwRuleFree releases both.
 */
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexosdk/firewall.h"

extern "C" int VEXOFwBufRuleInit(VEXO_FW_RULES **ppRule)
{
	// The target has to be null on entry, so a rule the caller still holds is not overwritten and
	// lost.
	if (!ppRule || *ppRule) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Bad parameters" VERR_FMT, VERR_ARGS);
		return -1;
	}
	auto *rule = static_cast<VEXO_FW_RULES *>(std::calloc(1, sizeof(VEXO_FW_RULES)));
	if (!rule) {
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("Fail to allocate VEXO_FW_RULES structure" VERR_FMT, VERR_ARGS);
		return -1;
	}
	rule->services = static_cast<char *>(std::calloc(1, VEXO_FW_RULE_SERVICES_SIZE));
	if (!rule->services) {
		std::free(rule);
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("Failed to allocate memory." VERR_FMT, VERR_ARGS);
		return -1;
	}
	*ppRule = rule;
	return 0;
}
