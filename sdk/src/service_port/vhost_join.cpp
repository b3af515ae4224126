/*
 * Links pSecond after the last node of pList; unlike VEXOVHostAppend, it refuses an empty first
 * list.
 */
#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOVHostJoin(VEXO_VHOST *pList, VEXO_VHOST *pSecond)
{
	VCHECK_PARAM(pList && pSecond, -1);
	while (pList->next)
		pList = pList->next;
	pList->next = pSecond;
	return 0;
}
