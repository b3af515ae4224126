/*
 * Frees a section list together with the source and destination port lists that each section owns.
 */
#include <cstdlib>

#include "vexosdk/service_port.h"

extern "C" void VEXOServiceConfSectionFree(VEXO_SERVICE_CONF_SECTION *pList)
{
	while (pList) {
		VEXO_SERVICE_CONF_SECTION *next = pList->next;
		VEXOServiceConfPortsFree(pList->srcPorts);
		VEXOServiceConfPortsFree(pList->dstPorts);
		std::free(pList);
		pList = next;
	}
}
