/*
 * Gets a file's creation time through ext_stat, which puts another of the file's times in its
 * place when none is recorded. A caller that already has the file's stat passes it as pSt.
 */
#include "file_stat_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBCFileCrtimeGet(const char *szFilePath, const VEXOSTAT *pSt, int bCaseless, struct timespec *pTimeSpec)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(((void *)0) != szFilePath, -1);
		VCHECK_ARG(NULL != pTimeSpec, -1);

		// Without the caller's ordinary fields, the same call fetches them for the fallback.
		int flags = VEXOST_CREATE_TIME | (pSt ? 0 : VEXOST_BASIC) | (bCaseless == 1 ? VEXOST_IS_CASELESS : 0);
		VEXOSTAT st;
		// pSt serves only as the source for that replacement.
		if (vexo::filestat::ext_stat(vexo::filestat::Kind::Stat, szFilePath, -1, flags, &st, pSt) != 0)
			return -1;
		pTimeSpec->tv_sec = static_cast<time_t>(st.st_crtim.tv_sec);
		pTimeSpec->tv_nsec = static_cast<long>(st.st_crtim.tv_nsec);
		return 0;
	});
}
