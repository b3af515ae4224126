/*
 * Looks the key up through the index; the returned pointer lies inside the hash and dies when
 * VLIBCSzHashSetValue rebuilds it.
 */
#include "sz_hash_internal.h"
#include "vexo/guard.hpp"

extern "C" const char *VLIBCSzHashGetValue(const VLIBSZHASH *pHash, const char *szKey)
{
	return vexo::guard<const char *>(nullptr, [&]() -> const char * {
		if (pHash == nullptr || szKey == nullptr)
			return nullptr;
		const int i = vexo::szhash::lookup(pHash, szKey);
		return i >= 0 ? pHash->slot[i].pszValue : nullptr;
	});
}
