/*
 * Tells whether an interface's ifcfg file selects DHCP. When BOOTPROTO cannot be read or is empty,
 * the query writes "static" into the file, so it can change the configuration; the host lock
 * covers both the read and the write.
 */
#include <cstring>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/net.h"

extern "C" int BlVEXOLnxIsDHCP(const char *szIfname)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!vexo::sdk::net::name_ok(szIfname))
			return -1;
		vexo::sdk::net::HostLock lock;
		if (!lock.ok())
			return -1;
		const std::string file = vexo::sdk::net::ifcfg_path(szIfname);
		char proto[16] = "";
		if (VLIBCFileGetKeyValue(file.c_str(), "BOOTPROTO", proto, sizeof proto, 0) > 0)
			return std::strcmp(proto, "dhcp") == 0 ? 1 : 0;
		VLOG_FN_BARE_AS(LOG_ERR, func, " Get BOOTPROTO failed.(%X)", VLIBCErrGet());
		// A failed write is only logged, and the answer is still 0.
		if (VLIBCFileSetKeyValue(file.c_str(), "BOOTPROTO", "static", nullptr) < 0)
			VLOG_FN_BARE_AS(LOG_ERR, func, " VLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)", file.c_str(),
					VLIBCErrGet());
		return 0;
	});
}
