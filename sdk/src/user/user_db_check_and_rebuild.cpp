/*
 * Gives the generic check_and_rebuild what it needs for the user indexes: the health verdict, the
 * indexes with their source files, and the ways to rebuild and reopen them.
 */
#include <cstddef>
#include <fcntl.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace vexo::account {

int user_index_check(VEXO_USER_DB **ppDb, bool healthy)
{
	VEXO_USER_DB *db = *ppDb;
	// The uid index has no pair here; it is filled from passwd in the same step as the name index.
	return check_and_rebuild(
		healthy, {{db->pdbName, kPasswd}, {db->pdbMisc, kVexoUser}, {db->pdbShadow, kShadow}}, VEXOUserDbRebuild,
		[&] { return VEXOUserDbOpenFromFiles(ppDb, O_RDWR, nullptr) == 0; }, VEXO_SRC_FILE, __LINE__);
}

} // namespace vexo::account

extern "C" int VEXOUserDbCheckAndRebuild(VEXO_USER_DB **ppDb)
{
	VCHECK_ARG(NULL != ppDb && NULL != *ppDb, -1);
	return vexo::guard(-1, [&] {
		// The null ends the list, as the health check takes no count.
		const char *health[] = {vexo::account::kUserName, vexo::account::kUserUid, vexo::account::kUserMisc,
					vexo::account::kUserShadow, nullptr};
		return vexo::account::user_index_check(ppDb, VEXOUserDbHealthCheck(health) == 1);
	});
}
