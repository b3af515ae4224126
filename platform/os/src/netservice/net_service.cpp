/*
 * Takes a stop or start request for a mask of services, passes it to enter, and on success gives
 * the caller a result reset to its defaults.
 */
#include <cstdio>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/netservice.h"

extern "C" int VLIBNetService(unsigned int mask, int action, VLIB_NET_SERVICE_RESULT *pResult)
{
	return vexo::guard(-1, [&] {
		char hex[16];
		// A mask of 255 becomes "0xFF"; a 32-bit mask needs at most 11 bytes with its terminator.
		std::snprintf(hex, sizeof hex, "0x%X", mask);
		if (const int code = vexo::os::enter("VLIBNetService", {hex, std::to_string(action)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pResult && (action == VLIB_NET_SERVICE_ACTION_STOP || action == VLIB_NET_SERVICE_ACTION_START),
			     -1);
		*pResult = VLIB_NET_SERVICE_RESULT{};
		return 0;
	});
}
