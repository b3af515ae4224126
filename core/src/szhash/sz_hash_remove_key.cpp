#include "sz_hash_internal.h"
#include "vexo/guard.hpp"

extern "C" const char *VLIBCSzHashRemoveKey(VLIBSZHASH *pHash, const char *szKey)
{
	return vexo::guard<const char *>(nullptr, [&]() -> const char * {
		if (pHash == nullptr || szKey == nullptr)
			return nullptr;
		const int i = vexo::szhash::lookup(pHash, szKey);
		if (i < 0)
			return nullptr;
		vexo::szhash::index_remove(pHash, i);
		// The value stays set: it marks the slot removed, so that probes go on past it.
		pHash->slot[i].pszKey = nullptr;
		pHash->nPair--;
		return pHash->slot[i].pszValue;
	});
}
