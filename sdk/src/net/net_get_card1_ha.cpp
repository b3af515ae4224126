/*
 * Does the lookup of VEXONetGetCard1, then puts the cluster's address and mask over the card's own
 * where the cluster has them.
 */
#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexosdk/net.h"

extern "C" int VEXONetGetCard1HA(NETINFO *pNetInfo, int index, const char *szIP)
{
	return vexo::guard(-1, [&] {
		// szIP is matched against the card's own address, before the cluster's replaces it.
		const int rc = VEXONetGetCard1(pNetInfo, index, szIP);
		char ip[20], mask[20];
		if (rc == 1 && vexo::sdk::net::ha_address(pNetInfo->szName, ip, mask)) {
			vexo::sdk::net::copy(pNetInfo->szIP, sizeof pNetInfo->szIP, ip);
			vexo::sdk::net::copy(pNetInfo->szMask, sizeof pNetInfo->szMask, mask);
		}
		return rc;
	});
}
