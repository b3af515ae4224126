#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceInitJobReferenceCount(const char *szJob, int key)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szJob, -1);
		if (key != VEXO_SERVICE_INFO_UPSTART) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::svc::List services;
		if (VLIBServiceEnum(services.addr()) != 0)
			return -1;
		// Only enabled services count: one being stopped or paused has its run key changed first.
		int count = 0;
		for (int i = 0; i < services.size(); ++i) {
			int runKey = 0;
			if (VLIBServicecfgRunKeyGet(services[i], &runKey) == 0 && runKey == VEXO_SERVICE_RUNKEY_ENABLE &&
			    VLIBServicecfgConfigInfoFind(services[i], szJob, key) == 1)
				++count;
		}
		return count;
	});
}
