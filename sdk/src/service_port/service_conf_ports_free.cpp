/*
 * Walks a port list and frees every node; null frees nothing.
 */
#include <cstdlib>

#include "vexosdk/service_port.h"

extern "C" void VEXOServiceConfPortsFree(VEXO_SERVICE_CONF_PORT *pList)
{
	while (pList) {
		VEXO_SERVICE_CONF_PORT *next = pList->next;
		std::free(pList);
		pList = next;
	}
}
