// Looks a local user up in the index by upper-cased name, refusing names of any other
// authentication type before the index lock is taken.
#define VEXO_LOG_NAME "user_get.cpp"
#include <cstddef>
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserGetFromDb(const char *szName, VEXOUSER **ppUser)
{
	VCHECK_ARG(NULL != szName && NULL != ppUser, -1);
	if (VEXOGetAuthType(szName) != VEXO_AUTH_LOCAL)
		return -1;
	return vexo::guard(-1, [&] {
		char upper[492];
		// upper_name fails on a result of 492 or more, so no cut-off key is searched.
		if (vexo::account::upper_name(szName, upper, sizeof upper) < 0) {
			VLOG_ERR("VLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
			return -1;
		}
		return vexo::account::with_user_index(
			[&](VEXO_USER_DB *db) { return VEXOUserDbGet(db, upper, ppUser, 1); }, VEXO_SRC_FILE, __LINE__);
	});
}
