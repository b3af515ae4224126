/*
 * Fetches a remembered server and returns 1 if it is recent or has no time stored, 0 if it is
 * missing, outdated or has an unreadable time, and -1 on failure.
 */
#include <cstdlib>
#include <ctime>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinDomainInfoServerRecent(const char *szServerKey, const char *szTimeKey, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szServerKey || !szTimeKey || !szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const int n = VEXOWinDomainInfoGet(szServerKey, szBuf, cbBuf);
		if (n <= 0)
			return n;
		char t[32];
		const int m = VEXOWinDomainInfoGet(szTimeKey, t, sizeof t);
		if (m < 0)
			return -1;
		if (m == 0)
			return 1;
		char *end = nullptr;
		const long long when = std::strtoll(t, &end, 10);
		if (end == t || *end)
			return 0;
		// With the clock at 1000, a time of 970 is still recent and 969 is not.
		return when >= static_cast<long long>(std::time(nullptr)) - 30 ? 1 : 0;
	});
}
