/*
 * Takes one reason off the service's custom list and resumes the service once no reason is left.
 * An unlisted reason writes nothing, yet an empty list still leads to the resume.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServiceResumeByReason(const char *szService, const char *szReason)
{
	return vexo::guard(-1, [&] {
		if (vexo::svc::refused(szService, VEXO_SRC_FILE, __LINE__))
			return -1;
		VCHECK_ARG(nullptr != szReason, -1);
		vexo::svc::List reasons;
		if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_CUSTOM, reasons.addr()) != 0)
			return -1;
		const int at = VLIBCSzListFind(reasons.get(), szReason);
		if (at >= 0) {
			VLIBCSzListRemove(reasons.get(), at);
			// Saved before resuming, because the start checks the custom reasons again.
			if (VLIBServicecfgConfigInfoSet(szService, VEXO_SERVICE_INFO_CUSTOM, reasons.get()) != 0)
				return -1;
		}
		// Another reason keeps the service paused.
		return reasons.size() == 0 ? VLIBServiceResume(szService) : 0;
	});
}
