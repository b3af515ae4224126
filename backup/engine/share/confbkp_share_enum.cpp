/*
 * Collects the names of the backup's shared folders into the caller's list. An open raw legacy
 * file decides the source and goes to the legacy reader; otherwise the names come from the share
 * table of the database. Both ways answer 0 or -1, and a failure is logged under the name of the
 * format that was read.
 */
#include "share/share_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"

extern "C" int VEXOConfbkpShareEnum(VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppList)
{
	// The list must already exist; its address is passed on because a push may replace the list
	// when it grows.
	if (!pConfbkp || !ppList || !*ppList) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// The raw file wins even if a database is also present; having neither gives -1.
	if (pConfbkp->fdV1 >= 0 || !pConfbkp->pDb) {
		// The legacy formats keep their shares in the current record of the raw file.
		const int rc = pConfbkp->fdV1 >= 0
				       ? vexo::guard(-1, [&] { return vexo::confbkp::share::legacy_share_names(pConfbkp, ppList); })
				       : -1;
		if (rc != 0) {
			CONFBKP_ERR("VEXOConfbkpShareEnumV1() failed");
			VERR(VLIBC_ERR_BAD_PARAM);
		}
		return rc;
	}
	return vexo::guard(-1, [&] {
		char **table = nullptr;
		int rows = 0, cols = 0;
		if (vexo::confbkp::sql_query(pConfbkp->pDb, "select share_name from confbkp_share_tb", {}, &table, &rows,
					     &cols) != 0) {
			CONFBKP_ERR("VEXOConfbkpShareEnumV3() failed");
			return -1;
		}
		int result = 0;
		// The first failure ends the loop instead of returning, so the table is still freed below.
		// Names pushed before it remain in the caller's list.
		for (int r = 1; r <= rows && result == 0; r++) {
			const char *name = ConfBkpDBGetValue(table, rows, cols, r, "share_name");
			if (!name || !*name) {
				CONFBKP_ERR("Got a bad share name in row = %d.", r);
				result = -1;
			} else if (VLIBCSzListPush(ppList, name) < 0) {
				CONFBKP_ERR("VLIBCSzListPush error. vexoerr=0x%04X", VLIBCErrGet());
				result = -1;
			}
		}
		ConfBkpDBResultFree(table, rows, cols);
		if (result != 0)
			CONFBKP_ERR("VEXOConfbkpShareEnumV3() failed");
		return result;
	});
}
