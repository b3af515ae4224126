/*
 * Removes the keys that begin with "#" or ";" from a hash, leaving the other entries alone.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/wins.h"

extern "C" int VEXOWinTrimMarkElements(VLIBSZHASH *pHash)
{
	return vexo::guard(-1, [&] {
		if (!pHash) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The keys are collected first, so that nothing is removed from the hash while it is being
		// enumerated.
		VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
		if (!keys || VLIBCSzHashEnumKey(pHash, &keys) < 0) {
			VLIBCSzListFree(keys);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		for (int i = 0; i < keys->nItem; i++)
			if (keys->pszItem[i][0] == '#' || keys->pszItem[i][0] == ';')
				VLIBCSzHashRemoveKey(pHash, keys->pszItem[i]);
		VLIBCSzListFree(keys);
		return 0;
	});
}
