/*
 * Inserts in front, unless the list is sorted and places it.
 */
#include "vexocore/szlist.h"

extern "C" int VLIBCSzListUnshift(VLIBSZLIST **pList, const char *sz)
{
	return VLIBCSzListInsert(pList, 0, sz);
}
