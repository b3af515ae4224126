/*
 * Items live in the list's block, so their pointers die too.
 */
#include <cstdlib>

#include "vexocore/szlist.h"

extern "C" void VLIBCSzListFree(VLIBSZLIST *pList)
{
	std::free(pList);
}
