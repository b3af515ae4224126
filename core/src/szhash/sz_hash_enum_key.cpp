/*
 * Pushes each live key onto the caller's list in slot order and returns how many; a failed push
 * returns -1 with earlier keys already added.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"

extern "C" int VLIBCSzHashEnumKey(const VLIBSZHASH *pHash, VLIBSZLIST **pList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pHash != nullptr, -1);
		if (pHash->nPair == 0 || pList == nullptr)
			return pHash->nPair;
		int n = 0;
		for (int i = 0; i < pHash->nSlot; i++) {
			const char *szKey = pHash->slot[i].pszKey;
			if (szKey == nullptr)
				continue;
			if (VLIBCSzListPush(pList, szKey) < 0)
				return -1;
			n++;
		}
		return n;
	});
}
