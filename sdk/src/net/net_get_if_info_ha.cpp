/*
 * Runs VEXONetGetIfInfo and, where the cluster has an address for the interface, writes that
 * address and mask over those in whichever structs the caller gave. The result stays that of the
 * plain query.
 */
#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexosdk/net.h"

extern "C" int VEXONetGetIfInfoHA(const char *szIfname, IFREC *pRec, NETINFO *pNetInfo)
{
	return vexo::guard(-1, [&] {
		const int rc = VEXONetGetIfInfo(szIfname, pRec, pNetInfo);
		if (rc < 0)
			return rc;
		char ip[20], mask[20];
		if (vexo::sdk::net::ha_address(szIfname, ip, mask)) {
			if (pRec) {
				vexo::sdk::net::copy(pRec->szIP, sizeof pRec->szIP, ip);
				vexo::sdk::net::copy(pRec->szMask, sizeof pRec->szMask, mask);
			}
			if (pNetInfo) {
				vexo::sdk::net::copy(pNetInfo->szIP, sizeof pNetInfo->szIP, ip);
				vexo::sdk::net::copy(pNetInfo->szMask, sizeof pNetInfo->szMask, mask);
			}
		}
		return rc;
	});
}
