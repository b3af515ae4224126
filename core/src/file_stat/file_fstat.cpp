#include "file_stat_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBCFileFStat(int fd, int flags, VEXOSTAT *pSt)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pSt != nullptr, -1);
		if (flags & VEXOST_IS_CASELESS) {
			// A descriptor has no name left to match.
			VERR(VLIBC_ERR_CASELESS_FD);
			return -1;
		}
		return vexo::filestat::ext_stat(vexo::filestat::Kind::FStat, nullptr, fd, flags, pSt);
	});
}
