#include <cstdlib>

#include "vexosdk/ddns.h"

// Frees every node of a section list; null is allowed.
extern "C" void VEXODDNSSectionListFree(VEXO_DDNS_SECTION *pList)
{
	while (pList) {
		// Read first, since free ends the node.
		VEXO_DDNS_SECTION *next = pList->pNext;
		std::free(pList);
		pList = next;
	}
}
