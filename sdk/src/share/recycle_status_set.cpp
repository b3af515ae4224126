/*
 * Hands the name and on to the helper recycle_flag_set with the VEXO_SHARE_RECYCLE bit.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXORecycleStatusSet(const char *szName, int on)
{
	return vexo::guard(-1, [&] {
		return vexo::share::recycle_flag_set(szName, on, VEXO_SHARE_RECYCLE, VEXO_SRC_FILE, __LINE__);
	});
}
