/*
 * Empties a hash for reuse in its existing block: the slots and index are cleared and the whole
 * string area becomes free again.
 */
#include "sz_hash_internal.h"
#include "vexo/guard.hpp"

extern "C" void VLIBCHashRemoveAll(VLIBSZHASH *pHash)
{
	vexo::guard_void([&] {
		if (pHash == nullptr)
			return;
		for (int i = 0; i < pHash->nSlot; i++)
			pHash->slot[i].pszKey = nullptr;
		vexo::szhash::index_clear(pHash);
		pHash->nPair = 0;
		pHash->cbFree = pHash->cbTotal;
		pHash->pFree = vexo::szhash::string_area(pHash);
	});
}
