#include <fcntl.h>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupDbRebuild(void)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *order[] = {kGroupName, kGroupDescDb, kGroupId};
		return rebuild(order, 3, 0644, [](const char *suffix) {
			VEXO_GROUP_DB *db = nullptr;
			if (VEXOGroupDbOpenFromFiles(&db, O_RDWR | O_CREAT, suffix) < 0)
				return false;
			const bool ok = VEXOGroupDbBuild(db) == 0;
			VEXOGroupDbClose(db);
			return ok;
		}, "Failed to build tmp DB files", VEXO_SRC_FILE, __LINE__);
	});
}
