/*
 * Empties the list within its block, keeping size and sort kind.
 */
#include "sz_list_internal.h"
#include "vexo/guard.hpp"

extern "C" void VLIBCSzListRemoveAll(VLIBSZLIST *pList)
{
	vexo::guard_void([&] {
		if (pList != nullptr)
			vexo::szlist::init(pList, pList->cbTotal, pList->sortType);
	});
}
