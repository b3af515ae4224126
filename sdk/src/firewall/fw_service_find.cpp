/*
 * Returns the first service with exactly this id, still owned by the list, or null.
 */
#include <cstring>

#include "vexosdk/firewall.h"

extern "C" VEXO_FW_SERVICE *VEXOFwServiceFind(VEXO_FW_SERVICE *pList, const char *szId)
{
	if (!szId)
		return nullptr;
	for (; pList; pList = pList->next)
		if (std::strcmp(pList->id, szId) == 0)
			return pList;
	return nullptr;
}
