/*
 * Derives a service's run key from the merged "auto_start" and "pause" strings. An "auto_start" of
 * "yes" gives enable, or pause when "pause" is "yes" too; "no" gives disable and "pause" gives
 * pause.
 */
#include <cstring>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgRunKeyGet(const char *szService, int *pRunKey)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != pRunKey, -1);
		// Six bytes fit the longest accepted word, "pause", with its terminator.
		char autoStart[6] = "";
		char pause[6] = "";
		const int found = VLIBServicecfgStringValueGet(szService, "auto_start", autoStart, sizeof autoStart);
		if (found < 0)
			return -1;
		if (found == 0) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		// An absent "pause" returns 0 and leaves the buffer empty, which reads as not paused.
		if (VLIBServicecfgStringValueGet(szService, "pause", pause, sizeof pause) < 0)
			return -1;
		if (std::strcmp(autoStart, "yes") == 0)
			*pRunKey = std::strcmp(pause, "yes") == 0 ? VEXO_SERVICE_RUNKEY_PAUSE : VEXO_SERVICE_RUNKEY_ENABLE;
		else if (std::strcmp(autoStart, "no") == 0)
			*pRunKey = VEXO_SERVICE_RUNKEY_DISABLE;
		else if (std::strcmp(autoStart, "pause") == 0)
			*pRunKey = VEXO_SERVICE_RUNKEY_PAUSE;
		else {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		return 0;
	});
}
