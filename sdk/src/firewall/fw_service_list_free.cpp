/*
 * Frees a chain of services with both port lists of each; null is an empty chain.
 */
#include <cstdlib>

#include "vexosdk/firewall.h"

extern "C" void VEXOFwServiceListFree(VEXO_FW_SERVICE *pList)
{
	while (pList) {
		VEXO_FW_SERVICE *next = pList->next;
		VLIBCSzListFree(pList->dst.pList);
		VLIBCSzListFree(pList->src.pList);
		std::free(pList);
		pList = next;
	}
}
