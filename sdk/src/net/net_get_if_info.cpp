/*
 * Reads one interface's kernel state and, when pNetInfo is given, its configured address. Returns
 * 1 when the interface is up, 0 when it is down and -1 on failure.
 */
#include <cstring>
#include <net/if.h>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetGetIfInfo(const char *szIfname, IFREC *pRec, NETINFO *pNetInfo)
{
	return vexo::guard(-1, [&] {
		if (!vexo::sdk::net::name_ok(szIfname) || (!pRec && !pNetInfo)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		IFREC scratch;
		IFREC &rec = pRec ? *pRec : scratch;
		if (vexo::sdk::net::query(szIfname, rec) != 0)
			return -1;
		if (pNetInfo) {
			vexo::sdk::net::copy(pNetInfo->szName, sizeof pNetInfo->szName, rec.szName);
			std::memcpy(pNetInfo->hwAddr, rec.hwAddr, sizeof pNetInfo->hwAddr);
			pNetInfo->linkUp = rec.linkState == VEXO_NET_LINK_RUNNING;
			// A slave interface skips the configuration read, so its address fields and confKind
			// stay as the caller passed them.
			if (!(rec.flags & IFF_SLAVE) && VEXONetGetIfIPConfig(szIfname, pNetInfo) < 0)
				return -1;
		}
		return (rec.flags & IFF_UP) ? 1 : 0;
	});
}
