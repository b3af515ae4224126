// Passes the index and kSmbpasswd to conf_sync_time_set; VEXOUserSecretDbBuild calls this last,
// after the load.
#define VEXO_LOG_NAME "user_db_sync_time_set.cpp"
#include <cstddef>
#include "user/user_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOUserSecretDbSyncTimeSet(VEXO_USER_SECRET_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	return vexo::account::conf_sync_time_set(pDb->pdbSmb, vexo::account::kSmbpasswd, VEXO_SRC_FILE, __LINE__);
}
