#define VEXO_LOG_NAME "user_get.cpp"
#include <cstddef>
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

extern "C" int VEXOUserGetFromDb(const char *szName, VEXOUSER **ppUser)
{
	VCHECK_ARG(NULL != szName && NULL != ppUser, -1);
	if (VEXOGetAuthType(szName) != VEXO_AUTH_LOCAL)
		return -1;
	return vexo::guard(-1, [&] {
		char upper[492];
		if (vexo::account::upper_name(szName, upper, sizeof upper) < 0) {
			VLOG_ERR("VLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
			return -1;
		}
		if (VLIBCFileLock(VLIBC_LOCK_PW | VLIBC_LOCK_SH_NB, 5) < 0) {
			VERR(VLIBC_ERR_LOCK);
			return -1;
		}
		int r = -1;
		if (VEXO_USER_DB *db = VEXOUserDbOpen()) {
			r = VEXOUserDbGet(db, upper, ppUser, 1);
			VEXOUserDbClose(db);
		} else {
			VERR(VLIBC_ERR_OPEN);
		}
		if (VLIBCFileUnlock(VLIBC_LOCK_PW) < 0) {
			VERR(VLIBC_ERR_UNLOCK);
			return -1;
		}
		return r;
	});
}
