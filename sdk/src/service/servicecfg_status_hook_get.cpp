/*
 * Looks up "status_hook" in the merged configuration, returning 1 when found, 0 when absent and -1
 * on failure.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgStatusHookGet(const char *szService, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		return VLIBServicecfgStringValueGet(szService, "status_hook", szBuf, cbBuf);
	});
}
