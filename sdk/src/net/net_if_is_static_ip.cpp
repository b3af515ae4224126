/*
 * Tells whether an interface's ifcfg file sets BOOTPROTO to exactly static, read under the shared
 * host lock. A bad name, a failed lock and a missing key all give 0, the same as an interface that
 * is not static.
 */
#include <cstring>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/net.h"

extern "C" int VEXONetIfIsStaticIP(const char *szIfname)
{
	return vexo::guard(0, [&] {
		if (!vexo::sdk::net::name_ok(szIfname))
			return 0;
		vexo::sdk::net::HostLock lock;
		if (!lock.ok()) {
			VLOG_ERR("VLIBCFileLock() failed.(%X)", VLIBCErrGet());
			return 0;
		}
		char proto[16] = "";
		if (VLIBCFileGetKeyValue(vexo::sdk::net::ifcfg_path(szIfname).c_str(), "BOOTPROTO", proto, sizeof proto, 0) <= 0) {
			VLOG_ERR("Get BOOTPROTO key failed.(%X)", VLIBCErrGet());
			return 0;
		}
		return std::strcmp(proto, "static") == 0 ? 1 : 0;
	});
}
