#include <fcntl.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbRebuild(void)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *order[] = {kUserName, kUserMisc, kUserUid, kUserShadow};
		return rebuild(order, 4, 0644, [](const char *suffix) {
			VEXO_USER_DB *db = nullptr;
			if (VEXOUserDbOpenFromFiles(&db, O_RDWR | O_CREAT, suffix) < 0)
				return false;
			const bool ok = VEXOUserDbBuild(db) == 0;
			VEXOUserDbClose(db);
			return ok;
		}, "Failed to build tmp DB files", VEXO_SRC_FILE, __LINE__);
	});
}
