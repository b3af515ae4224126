/*
 * Returns the stored pointer itself, which dies when VLIBCSzListExpand frees the block.
 */
#include "vexocore/diag.h"
#include "vexocore/szlist.h"

extern "C" const char *VLIBCSzListGet(const VLIBSZLIST *pList, int index)
{
	VCHECK_PARAM(pList != nullptr && index >= 0 && index < pList->nItem, nullptr);
	return pList->pszItem[index];
}
