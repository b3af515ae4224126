/*
 * Frees a configuration list and its sections, saving next before each node goes.
 */
#include <cstdlib>

#include "vexosdk/service_port.h"

extern "C" void VEXOServiceConfFree(VEXO_SERVICE_CONF *pList)
{
	while (pList) {
		VEXO_SERVICE_CONF *next = pList->next;
		VEXOServiceConfSectionFree(pList->sections);
		std::free(pList);
		pList = next;
	}
}
