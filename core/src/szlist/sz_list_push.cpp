/*
 * Appends at nItem, though a sorted list chooses the place itself.
 */
#include "vexocore/szlist.h"

extern "C" int VLIBCSzListPush(VLIBSZLIST **pList, const char *sz)
{
	return VLIBCSzListInsert(pList, (pList != nullptr && *pList != nullptr) ? (*pList)->nItem : 0, sz);
}
