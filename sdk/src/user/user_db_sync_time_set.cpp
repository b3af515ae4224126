/*
 * Sets the sync time of each user index from its source file; the uid index goes with passwd,
 * where its entries come from.
 */
#include <cstddef>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbSyncTimeSet(VEXO_USER_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	using namespace vexo::account;
	return vexo::guard(-1, [&] {
		return set_sync_times({{pDb->pdbName, kPasswd}, {pDb->pdbMisc, kVexoUser}, {pDb->pdbUid, kPasswd},
				       {pDb->pdbShadow, kShadow}},
				      pDb->pdbName, kLdapUser, VEXO_SRC_FILE, __LINE__);
	});
}
