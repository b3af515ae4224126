#include <cstddef>
#include <cstdlib>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupDbOpenFromFiles(VEXO_GROUP_DB **ppDb, int openFlags, const char *szSuffix)
{
	VCHECK_ARG(NULL != ppDb, -1);
	return vexo::guard(-1, [&] {
		auto *db = static_cast<VEXO_GROUP_DB *>(std::calloc(1, sizeof(VEXO_GROUP_DB)));
		if (!db) {
			VLOG_ERR("calloc failed (errno=%m)");
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		if (!vexo::account::open_files(vexo::group::group_files(db), openFlags, szSuffix, VEXO_SRC_FILE,
					       __LINE__)) {
			std::free(db);
			return -1;
		}
		VEXOGroupDbClose(*ppDb);
		*ppDb = db;
		return 0;
	});
}
