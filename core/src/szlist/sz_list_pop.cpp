/*
 * An empty or null list passes -1, which VLIBCSzListRemove rejects.
 */
#include "vexocore/szlist.h"

extern "C" const char *VLIBCSzListPop(VLIBSZLIST *pList)
{
	return VLIBCSzListRemove(pList, pList != nullptr ? pList->nItem - 1 : -1);
}
