/*
 * Fetches one share by name for a caller without an open database, holding the shared lock during
 * the lookup.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareGet(const char *name, VEXOSHARE **share)
{
	return vexo::guard(-1, [&] {
		if (!name || !share) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::share::Reading reading;
		VEXOSHAREDB *db = reading.db();
		if (!db)
			return -1;
		int ret = VEXOShareDBGet(db, name, share);
		return reading.finish(ret);
	});
}
