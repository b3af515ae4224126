/*
 * Looks a group up in the name database by the given key and, if a buffer is passed, copies out
 * the stored name. Returns 1 when found, else 0.
 */
#include <cstddef>
#include <cstring>

#include "vexocore/diag.h"
#include "group/group_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOGroupDbCheckExist(VEXO_GROUP_DB *pDb, const char *szUpperName, char *szName, int cbName)
{
	VCHECK_ARG(NULL != pDb && NULL != szUpperName, 0);
	VCHECK_ARG(VEXO_AUTH_DOMAIN != VEXOGetAuthType(szUpperName), 0);
	VCHECK_ARG(NULL == szName || cbName > 0, 0);
	return vexo::guard(0, [&] {
		std::string line;
		if (!vexo::account::stored_line(pDb->pdbName, szUpperName, &line, 0x1800, VEXO_SRC_FILE, __LINE__))
			return 0;
		// Without a buffer only existence is asked, so the line's form is not checked.
		if (!szName)
			return 1;
		// The name is the first field: for "staff:x:100" colon is 5 and cbName must be at least 6.
		const size_t colon = line.find(':');
		if (colon == std::string::npos) {
			VERR(VLIBC_ERR_MALFORMED);
			return 0;
		}
		// The buffer is left alone when the name and its NUL do not fit.
		if (colon + 1 > static_cast<size_t>(cbName)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return 0;
		}
		std::memcpy(szName, line.data(), colon);
		szName[colon] = '\0';
		return 1;
	});
}
