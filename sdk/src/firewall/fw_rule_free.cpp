/*
 * Frees a whole chain of rules with their services texts; null is an empty chain.
 */
#include <cstdlib>

#include "vexosdk/firewall.h"

extern "C" void VEXOFwRuleFree(VEXO_FW_RULES *pRules)
{
	while (pRules) {
		VEXO_FW_RULES *next = pRules->next;
		std::free(pRules->services);
		std::free(pRules);
		pRules = next;
	}
}
