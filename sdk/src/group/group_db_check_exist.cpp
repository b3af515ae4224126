#include <cstddef>
#include <cstring>

#include "vexocore/diag.h"
#include "vexosdk/group.h"
#include "vexosdk/user.h"

extern "C" int VEXOGroupDbCheckExist(VEXO_GROUP_DB *pDb, const char *szUpperName, char *szName, int cbName)
{
	VCHECK_ARG(NULL != pDb && NULL != szUpperName, 0);
	VCHECK_ARG(VEXO_AUTH_DOMAIN != VEXOGetAuthType(szUpperName), 0);
	VCHECK_ARG(NULL == szName || cbName > 0, 0);
	void *val = nullptr;
	int cbVal = 0;
	if (VLIBCBdbGet(pDb->pdbName, szUpperName, static_cast<int>(std::strlen(szUpperName)) + 1, &val, &cbVal) < 0) {
		VLIBCBdbFree(val);
		VERR(0x1800);
		return 0;
	}
	int result = 1;
	if (szName) {
		const char *line = static_cast<const char *>(val);
		const char *colon = static_cast<const char *>(std::memchr(line, ':', static_cast<size_t>(cbVal)));
		if (!colon) {
			VERR(VLIBC_ERR_MALFORMED);
			result = 0;
		} else if (colon - line + 1 > cbName) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			result = 0;
		} else {
			std::memcpy(szName, line, static_cast<size_t>(colon - line));
			szName[colon - line] = '\0';
		}
	}
	VLIBCBdbFree(val);
	return result;
}
