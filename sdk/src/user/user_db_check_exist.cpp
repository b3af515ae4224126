#include <cstddef>
#include <algorithm>
#include <cstring>

#include "vexocore/diag.h"
#include "vexosdk/user.h"

extern "C" int VEXOUserDbCheckExist(VEXO_USER_DB *pDb, const char *szUpperName, char *szName, int cbName)
{
	VCHECK_ARG(NULL != pDb && NULL != szUpperName, 0);
	VCHECK_ARG(VEXO_AUTH_DOMAIN != VEXOGetAuthType(szUpperName), 0);
	VCHECK_ARG(NULL == szName || cbName > 0, 0);
	void *val = nullptr;
	int cbVal = 0;
	if (VLIBCBdbGet(pDb->pdbName, szUpperName, static_cast<int>(std::strlen(szUpperName)) + 1, &val, &cbVal) < 0) {
		VLIBCBdbFree(val);
		VERR(0x1D00);
		return 0;
	}
	int result = 1;
	if (szName) {
		const char *line = static_cast<const char *>(val);
		const size_t n = std::min(static_cast<size_t>(cbName), static_cast<size_t>(cbVal));
		std::memcpy(szName, line, n);
		char *colon = static_cast<char *>(std::memchr(szName, ':', n));
		if (colon) {
			*colon = '\0';
		} else {
			std::memset(szName, 0, static_cast<size_t>(cbName));
			VERR(std::memchr(line, ':', static_cast<size_t>(cbVal)) ? VLIBC_ERR_BUF_TOO_SMALL : VLIBC_ERR_MALFORMED);
			result = 0;
		}
	}
	VLIBCBdbFree(val);
	return result;
}
