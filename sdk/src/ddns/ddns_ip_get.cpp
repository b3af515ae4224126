/*
 * Looks up an address by key, such as "IPv4", in the DDNS info file.
 */
#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/ddns.h"

extern "C" int VEXODDNSIpGet(const char *szKey, char *szIP, int cbIP)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!szKey || !szIP || cbIP <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VLIBCFileGetKeyValue(VEXO_DDNS_INFO_FILE, szKey, szIP, cbIP, 0) > 0)
			return 1;
		VLOG_TEXT(LOG_ERR, "%s(%s:%d): Get [%s] IP failed\n", func, VEXO_SRC_FILE, __LINE__, szKey);
		// A failed lookup leaves this text for IPv6 keys too, so a caller that ignores the result
		// still has a terminated string.
		std::snprintf(szIP, static_cast<size_t>(cbIP), "%s", "0.0.0.0");
		return 0;
	});
}
