/*
 * Marks an encrypted share as locked in its stored record; one that is already locked succeeds
 * without a write.
 */
#include <string>

#include "journal/journal.h"
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareEncShareUnmount(const char *szName, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareEncShareUnmount", {vexo::os::arg(szName), std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName && flags == 0, -1);
		VEXOSHARE *rec = nullptr;
		int ret = VEXOShareGet(szName, &rec);
		if (ret == 0 && !(rec->status & VEXO_SHARE_ENCRYPTED)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			ret = -1;
		}
		if (ret == 0 && !(rec->status & VEXO_SHARE_LOCKED)) {
			// A shallow copy whose strings belong to rec, so only rec is freed. rec keeps the old
			// status for store() to put back.
			VEXOSHARE locked = *rec;
			locked.status |= VEXO_SHARE_LOCKED;
			ret = vexo::os::share::store(rec->name, &locked, rec);
		}
		VEXOShareFree(rec);
		return ret;
	});
}
