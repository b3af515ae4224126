/*
 * Splits a text at its first '=' and pushes the trimmed key, then the trimmed value: " a = b=c "
 * gives "a" and "b=c".
 */
#include <cstdlib>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" int VLIBCStrSepPair(const char *sz, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(sz != nullptr && ppList != nullptr && *ppList != nullptr, -1);

		vexo::UniqueMalloc<char> copy(strdup(sz));
		if (!copy) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		char *szKey = copy.get();
		char *szValue = std::strchr(szKey, '=');
		VCHECK_PARAM(szValue != nullptr, -1);
		*szValue++ = '\0';
		// An empty key is refused, while an empty value is accepted.
		VCHECK_PARAM(VLIBCStrTrimSpace(szKey, nullptr) > 0, -1);
		VLIBCStrTrimSpace(szValue, nullptr);
		// If the second push fails, the key stays in the list.
		if (VLIBCSzListPush(ppList, szKey) < 0 || VLIBCSzListPush(ppList, szValue) < 0)
			return -1;
		return 0;
	});
}
