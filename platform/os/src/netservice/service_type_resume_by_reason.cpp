/*
 * Accepts a positive service type with a non-empty reason and returns 0; a code from enter gives
 * -1.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/netservice.h"

extern "C" int VLIBServiceTypeResumeByReason(int type, const char *szReason)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBServiceTypeResumeByReason", {std::to_string(type), vexo::os::arg(szReason)})) {
			VERR(code);
			return -1;
		}
		// The pointer is tested before its first character is read.
		VCHECK_PARAM(type > 0 && szReason && *szReason, -1);
		return 0;
	});
}
