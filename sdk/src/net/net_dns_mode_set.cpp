/*
 * Stores the DNS mode, exactly "static" or "auto", and then runs the DNS update.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/net.h"

extern "C" int VEXONetDNSModeSet(const char *szMode)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(((void *)0) != szMode, -1);
		if (std::strcmp(szMode, "static") != 0 && std::strcmp(szMode, "auto") != 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VLIBCINFOSetKeyValue("dns_mode", szMode) < 0)
			return -1;
		// A failed update returns -1 but leaves the new mode stored.
		return VEXONetDNSUpdate() < 0 ? -1 : 0;
	});
}
