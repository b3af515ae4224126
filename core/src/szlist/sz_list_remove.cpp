#include <cstring>

#include "sz_list_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" const char *VLIBCSzListRemove(VLIBSZLIST *pList, int index)
{
	return vexo::guard<const char *>(nullptr, [&]() -> const char * {
		using namespace vexo::szlist;
		VCHECK_PARAM(pList != nullptr && index >= 0 && index < pList->nItem, nullptr);

		// Only the pointer's bytes come back; the string stays until the block is next rebuilt.
		const char *p = pList->pszItem[index];
		std::memmove(&pList->pszItem[index], &pList->pszItem[index + 1],
			     static_cast<size_t>(pList->nItem - index - 1) * sizeof(char *));
		pList->nItem--;
		pList->cbFree += kPtr;
		return p;
	});
}
