// Rebuilds the database through the shared rebuild helper, with mode 0600 because the content is
// password hashes. The callback builds a temporary set under the suffix it receives, using this
// database's own open, build and close functions.
#define VEXO_LOG_NAME "user_db_rebuild.cpp"
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserSecretDbRebuild(void)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *order[] = {kUserSmb};
		return rebuild(
			order, 1, 0600,
			[](const char *suffix) { return build_temporaries<VEXO_USER_SECRET_DB>(suffix, VEXOUserSecretDbOpenFromFiles, VEXOUserSecretDbBuild, VEXOUserSecretDbClose); },
			"Failed to build tmp secret DB files", VEXO_SRC_FILE, __LINE__);
	});
}
