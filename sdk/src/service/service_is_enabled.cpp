/*
 * Answers 1 for the enable and pause run keys alike; a null name or failed read gives 0.
 */
#include "vexo/guard.hpp"
#include "vexosdk/service.h"

extern "C" int VLIBServiceIsEnabled(const char *szService)
{
	return vexo::guard(0, [&] {
		int runKey = 0;
		if (!szService || VLIBServicecfgRunKeyGet(szService, &runKey) != 0)
			return 0;
		return runKey == VEXO_SERVICE_RUNKEY_ENABLE || runKey == VEXO_SERVICE_RUNKEY_PAUSE ? 1 : 0;
	});
}
