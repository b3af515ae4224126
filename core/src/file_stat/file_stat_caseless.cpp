/*
 * Does the stat of VLIBCFileStat with the caseless flag added to the caller's flags.
 */
#include "file_stat_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBCFileStatCaseless(const char *szPath, int flags, VEXOSTAT *pSt)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath != nullptr && pSt != nullptr, -1);
		return vexo::filestat::ext_stat(vexo::filestat::Kind::Stat, szPath, -1, flags | VEXOST_IS_CASELESS, pSt);
	});
}
