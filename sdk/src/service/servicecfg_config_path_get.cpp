/*
 * Writes the path of one configuration layer into the caller's buffer. Null pointers, a size below
 * 1 and an unknown kind are refused first.
 */
#include <cstdio>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgConfigPathGet(int kind, const char *szService, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szService || !szBuf || cbBuf <= 0 || kind < VEXO_SERVICE_CFG_DEFAULT || kind > VEXO_SERVICE_CFG_RUNTIME) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", vexo::svc::cfg_path(kind, szService).c_str());
		return 0;
	});
}
