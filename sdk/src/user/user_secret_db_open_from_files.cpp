// Opens a handle through the shared open_handle helper, which is given the list of secret files,
// the caller's flags and suffix, and VEXOUserSecretDbClose as the matching close function.
#define VEXO_LOG_NAME "user_db_open_from_files.cpp"
#include <cstddef>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserSecretDbOpenFromFiles(VEXO_USER_SECRET_DB **ppDb, int openFlags, const char *szSuffix)
{
	VCHECK_ARG(NULL != ppDb, -1);
	return vexo::guard(-1, [&] {
		return vexo::account::open_handle<VEXO_USER_SECRET_DB>(ppDb, vexo::account::secret_files, VEXOUserSecretDbClose, openFlags, szSuffix, VEXO_SRC_FILE, __LINE__);
	});
}
