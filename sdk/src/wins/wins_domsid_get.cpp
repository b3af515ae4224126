/*
 * Fetches the SID of the current domain, first by the name the query returns and then by the
 * workgroup name. The result is 1 when found, 0 when the domain or winbind flag is off, and -1 on
 * failure.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinDomSidGet(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		char name[256];
		int domain = 0, winbind = 0;
		if (WINIQuery1(name, sizeof name, &domain, &winbind) < 0)
			return -1;
		if (!domain || !winbind)
			return 0;
		if (VEXOWinDomSidGetByName(name, szBuf, cbBuf) == 0)
			return 1;
		if (VEXOWinWorkgroupGet(name, sizeof name) == 0 && VEXOWinDomSidGetByName(name, szBuf, cbBuf) == 0)
			return 1;
		VERR(0xDB00);
		return -1;
	});
}
