/*
 * Opens the group index through the shared opener, which receives the open, rebuild and
 * check-and-rebuild functions as its callbacks.
 */
#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VEXO_GROUP_DB *VEXOGroupDbOpen(void)
{
	return vexo::guard<VEXO_GROUP_DB *>(nullptr, [&] {
		return vexo::account::open_index<VEXO_GROUP_DB>(VEXOGroupDbOpenFromFiles, VEXOGroupDbRebuild,
								VEXOGroupDbCheckAndRebuild, "VEXOGroupDbCheckAndRebuild",
								VEXO_SRC_FILE, __LINE__);
	});
}
