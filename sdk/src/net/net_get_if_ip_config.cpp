/*
 * Fills in whether an interface uses DHCP or a static setup, and its configured address, under the
 * shared host lock.
 */
#include <cstring>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetGetIfIPConfig(const char *szIfname, NETINFO *pNetInfo)
{
	return vexo::guard(-1, [&] {
		if (!pNetInfo || !vexo::sdk::net::name_ok(szIfname)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::net::HostLock lock;
		if (!lock.ok())
			return -1;
		// ip_config picks its file by confKind, so this must be set first.
		pNetInfo->confKind = BlVEXOLnxIsDHCP(szIfname) == 1 ? VEXO_NET_CONF_DHCP : VEXO_NET_CONF_STATIC;
		return vexo::sdk::net::ip_config(szIfname, *pNetInfo);
	});
}
