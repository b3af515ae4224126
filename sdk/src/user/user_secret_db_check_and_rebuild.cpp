// Gives the shared check_and_rebuild helper the index paired with kSmbpasswd, the rebuild function
// and a callback that reopens the database read-write. The callback works on the caller's own
// ppDb, so a copy of the old pointer must not be relied on afterwards.
#define VEXO_LOG_NAME "user_db_check_and_rebuild.cpp"
#include <cstddef>
#include <fcntl.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserSecretDbCheckAndRebuild(VEXO_USER_SECRET_DB **ppDb)
{
	VCHECK_ARG(NULL != ppDb && NULL != *ppDb, -1);
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *health[] = {kUserSmb, nullptr};
		return check_and_rebuild(
			health, {{(*ppDb)->pdbSmb, kSmbpasswd}}, VEXOUserSecretDbRebuild,
			[&] { return VEXOUserSecretDbOpenFromFiles(ppDb, O_RDWR, nullptr) == 0; }, VEXO_SRC_FILE,
			__LINE__);
	});
}
