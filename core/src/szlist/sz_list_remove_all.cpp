#include "sz_list_internal.h"

extern "C" void VLIBCSzListRemoveAll(VLIBSZLIST *pList)
{
	if (pList != nullptr)
		vexo::szlist::init(pList, pList->cbTotal, pList->sortType);
}
