/*
 * Stats a path, following a final symbolic link. The caseless flag is refused here.
 */
#include "file_stat_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// The kernel writes straight into this struct, so its layout must not change.
static_assert(sizeof(VEXOSTAT) == 128, "the kernel's extended stat record is 128 bytes");

extern "C" int VLIBCFileStat(const char *szPath, int flags, VEXOSTAT *pSt)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath != nullptr && pSt != nullptr, -1);
		VCHECK_ARG(!(flags & VEXOST_IS_CASELESS), -1);
		return vexo::filestat::ext_stat(vexo::filestat::Kind::Stat, szPath, -1, flags, pSt);
	});
}
