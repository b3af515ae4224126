/*
 * Removes the first item; an empty list fails VLIBCSzListRemove's range check.
 */
#include "vexocore/szlist.h"

extern "C" const char *VLIBCSzListShift(VLIBSZLIST *pList)
{
	return VLIBCSzListRemove(pList, 0);
}
