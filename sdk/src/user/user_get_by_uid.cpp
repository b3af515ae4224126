/*
 * Looks up a uid in the indexes first and turns to NSS on any failure there, since a uid does not
 * show the account type.
 */
#include <cstddef>
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserGetByUID(uint32_t uid, VEXOUSER **ppUser)
{
	VCHECK_ARG(NULL != ppUser, -1);
	return vexo::guard(-1, [&] {
		if (VEXOUserGetByUIDFromDb(uid, ppUser) == 0)
			return 0;
		return vexo::account::user_from_nss(nullptr, uid, ppUser, VEXO_SRC_FILE, __LINE__);
	});
}
