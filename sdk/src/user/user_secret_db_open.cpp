// Opens the secret database with root held for the whole call, handing open_index the open,
// rebuild and check functions it works with. If root cannot be taken, the error is
// VLIBC_ERR_PERMISSION and null is returned before open_index runs.
#define VEXO_LOG_NAME "user_db_open.cpp"
#include <unistd.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VEXO_USER_SECRET_DB *VEXOUserSecretDbOpen(void)
{
	return vexo::guard<VEXO_USER_SECRET_DB *>(nullptr, [&]() -> VEXO_USER_SECRET_DB * {
		// The Samba hashes are root's alone: no read-only open for anyone else.
		vexo::account::RootSection root;
		if (!root.ok()) {
			VLOG_ERR("seteuid(0) failed (%m)");
			VERR(VLIBC_ERR_PERMISSION);
			return nullptr;
		}
		return vexo::account::open_index<VEXO_USER_SECRET_DB>(
			VEXOUserSecretDbOpenFromFiles, VEXOUserSecretDbRebuild, VEXOUserSecretDbCheckAndRebuild,
			"VEXOUserSecretDbCheckAndRebuild", VEXO_SRC_FILE, __LINE__);
	});
}
