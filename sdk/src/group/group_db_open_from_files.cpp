/*
 * Opens the group databases into one handle: group_files ties slots to file names, and
 * VEXOGroupDbClose is passed as the matching cleanup.
 */
#include <cstddef>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupDbOpenFromFiles(VEXO_GROUP_DB **ppDb, int openFlags, const char *szSuffix)
{
	VCHECK_ARG(NULL != ppDb, -1);
	return vexo::guard(-1, [&] {
		return vexo::account::open_handle<VEXO_GROUP_DB>(ppDb, vexo::group::group_files, VEXOGroupDbClose, openFlags, szSuffix, VEXO_SRC_FILE, __LINE__);
	});
}
