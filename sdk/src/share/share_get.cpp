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
		vexo::share::SharedLock lock;
		if (!lock.ok())
			return -1;
		VEXOSHAREDB *db = VEXOShareDBOpen();
		if (!db) {
			vexo::share::fail_as(VLIBC_ERR_OPEN, VEXO_SRC_FILE, __LINE__);
			return -1;
		}
		int ret = VEXOShareDBGet(db, name, share);
		VEXOShareDBClose(db);
		if (lock.release() != 0)
			ret = -1;
		return ret;
	});
}
