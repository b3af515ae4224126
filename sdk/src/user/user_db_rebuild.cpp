/*
 * Builds a fresh set of the four user indexes under suffixed names and has the generic rebuild put
 * them in place with mode 0644.
 */
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbRebuild(void)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::account;
		const char *order[] = {kUserName, kUserMisc, kUserUid, kUserShadow};
		return rebuild(
			order, 4, 0644,
			[](const char *suffix) { return build_temporaries<VEXO_USER_DB>(suffix, VEXOUserDbOpenFromFiles, VEXOUserDbBuild, VEXOUserDbClose); },
			"Failed to build tmp DB files", VEXO_SRC_FILE, __LINE__);
	});
}
