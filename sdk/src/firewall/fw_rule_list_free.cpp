/*
 * Frees an adapter together with its rules; null is accepted.
 */
#include <cstdlib>

#include "vexosdk/firewall.h"

extern "C" void VEXOFwRuleListFree(VEXO_FW_ADAPTER *pAdapter)
{
	if (!pAdapter)
		return;
	VEXOFwRuleFree(pAdapter->rules);
	std::free(pAdapter);
}
