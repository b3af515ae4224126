/*
 * Hands the shared check the three index files, the open name and description databases, the full
 * rebuild and a reopen. The reopen goes through ppDb, so callers must read their handle again
 * afterwards.
 */
#include <cstddef>
#include <fcntl.h>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupDbCheckAndRebuild(VEXO_GROUP_DB **ppDb)
{
	VCHECK_ARG(NULL != ppDb && NULL != *ppDb, -1);
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *health[] = {kGroupName, kGroupId, kGroupDescDb, nullptr};
		VEXO_GROUP_DB *db = *ppDb;
		return check_and_rebuild(health, {{db->pdbName, kGroup}, {db->pdbDesc, kGroupDesc}}, VEXOGroupDbRebuild,
					 [&] { return VEXOGroupDbOpenFromFiles(ppDb, O_RDWR, nullptr) == 0; },
					 VEXO_SRC_FILE, __LINE__);
	});
}
