/*
 * Opens the files named by user_files into one handle through the generic open_handle; the suffix
 * lets a rebuild open its temporaries the same way.
 */
#include <cstddef>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbOpenFromFiles(VEXO_USER_DB **ppDb, int openFlags, const char *szSuffix)
{
	VCHECK_ARG(NULL != ppDb, -1);
	return vexo::guard(-1, [&] {
		return vexo::account::open_handle<VEXO_USER_DB>(ppDb, vexo::account::user_files, VEXOUserDbClose, openFlags, szSuffix, VEXO_SRC_FILE, __LINE__);
	});
}
