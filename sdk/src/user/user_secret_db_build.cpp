// Loads kSmbpasswd into the database's index and, once that has succeeded, calls
// VEXOUserSecretDbSyncTimeSet, whose result is returned; a failed load never reaches the sync
// time.
#define VEXO_LOG_NAME "user_db_build.cpp"
#include <cstddef>
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserSecretDbBuild(VEXO_USER_SECRET_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	return vexo::guard(-1, [&] {
		if (VEXODbBuildFromConf(pDb->pdbSmb, vexo::account::kSmbpasswd, 7, nullptr, nullptr) < 0) {
			VLOG_ERR("VEXODbBuildFromConf(%s) failed " VERR_FMT, vexo::account::kSmbpasswd, VERR_ARGS);
			return -1;
		}
		return VEXOUserSecretDbSyncTimeSet(pDb);
	});
}
