/*
 * Rebuilds the group index through the shared rebuild. The lambda opens, fills and closes
 * temporary databases under a suffix; the array gives the three final names in order.
 */
#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupDbRebuild(void)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *order[] = {kGroupName, kGroupDescDb, kGroupId};
		return rebuild(
			order, 3, 0644,
			[](const char *suffix) { return build_temporaries<VEXO_GROUP_DB>(suffix, VEXOGroupDbOpenFromFiles, VEXOGroupDbBuild, VEXOGroupDbClose); },
			"Failed to build tmp DB files", VEXO_SRC_FILE, __LINE__);
	});
}
