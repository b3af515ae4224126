/*
 * Has the shared helper set the sync times of the three databases; name and id go by kGroup, the
 * description by kGroupDesc.
 */
#include <cstddef>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupDbSyncTimeSet(VEXO_GROUP_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	using namespace vexo::account;
	return vexo::guard(-1, [&] {
		return set_sync_times({{pDb->pdbName, kGroup}, {pDb->pdbDesc, kGroupDesc}, {pDb->pdbId, kGroup}},
				      pDb->pdbName, kLdapGroup, VEXO_SRC_FILE, __LINE__);
	});
}
