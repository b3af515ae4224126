/*
 * Frees a host list with the two strings each host owns.
 */
#include <cstdlib>

#include "vexosdk/service_port.h"

extern "C" void VEXOVHostFree(VEXO_VHOST *pList)
{
	while (pList) {
		VEXO_VHOST *next = pList->next;
		std::free(pList->serverName);
		std::free(pList->documentRoot);
		std::free(pList);
		pList = next;
	}
}
