#include <cstddef>
#include <fcntl.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbCheckAndRebuild(VEXO_USER_DB **ppDb)
{
	VCHECK_ARG(NULL != ppDb && NULL != *ppDb, -1);
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *health[] = {kUserName, kUserUid, kUserMisc, kUserShadow, nullptr};
		VEXO_USER_DB *db = *ppDb;
		return check_and_rebuild(
			health, {{db->pdbName, kPasswd}, {db->pdbMisc, kVexoUser}, {db->pdbShadow, kShadow}},
			VEXOUserDbRebuild, [&] { return VEXOUserDbOpenFromFiles(ppDb, O_RDWR, nullptr) == 0; },
			VEXO_SRC_FILE, __LINE__);
	});
}
