/*
 * Opens the user indexes by handing the generic open_index the functions that open, rebuild and
 * check them.
 */
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VEXO_USER_DB *VEXOUserDbOpen(void)
{
	return vexo::guard<VEXO_USER_DB *>(nullptr, [&] {
		return vexo::account::open_index<VEXO_USER_DB>(VEXOUserDbOpenFromFiles, VEXOUserDbRebuild,
							       VEXOUserDbCheckAndRebuild, "VEXOUserDbCheckAndRebuild",
							       VEXO_SRC_FILE, __LINE__);
	});
}
