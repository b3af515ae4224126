#define VEXO_LOG_NAME "user_db_rebuild.cpp"
#include <fcntl.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserSecretDbRebuild(void)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *order[] = {kUserSmb};
		return rebuild(order, 1, 0600, [](const char *suffix) {
			VEXO_USER_SECRET_DB *db = nullptr;
			if (VEXOUserSecretDbOpenFromFiles(&db, O_RDWR | O_CREAT, suffix) < 0)
				return false;
			const bool ok = VEXOUserSecretDbBuild(db) == 0;
			VEXOUserSecretDbClose(db);
			return ok;
		}, "Failed to build tmp secret DB files", VEXO_SRC_FILE, __LINE__);
	});
}
