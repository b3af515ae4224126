/*
 * Reads an interface's address from its lease file under DHCP and from its ifcfg file otherwise,
 * so the answer is the recorded address, not one asked of the live interface. An interface of
 * another kind gives 0.
 */
#include <cstring>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/net.h"

extern "C" int VEXOILnxGetIP(IFREC *pRec, char *szIP, int cbIP)
{
	return vexo::guard(-1, [&] {
		if (!pRec || !szIP || cbIP <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		szIP[0] = '\0';
		// Cleared so that the error read after the type check cannot be left from an earlier call.
		VLIBCErrSet(0);
		if (VEXONetIsDevTypeMatch(pRec, VEXO_NET_KIND_ADDRESSABLE) != 1)
			return VLIBCErrGet() == VLIBC_ERR_IFACE_KIND ? 0 : -1; // not addressable, or the listing failed
		if (!vexo::sdk::net::name_ok(pRec->szName))
			return -1;
		const int dhcp = BlVEXOLnxIsDHCP(pRec->szName);
		const std::string file = dhcp == 1 ? vexo::sdk::net::lease_path(pRec->szName) : vexo::sdk::net::ifcfg_path(pRec->szName);
		// A failed DHCP query is caught here, before the file chosen for it is read.
		if (dhcp < 0 || VLIBCFileGetKeyValue(file.c_str(), "IPADDR", szIP, cbIP, 0) <= 0) {
			szIP[0] = '\0';
			VLOG_ERR("Failed to VLIBCFileGetKeyValue(IPADDR) vexoerr=[0x%04X]", VLIBCErrGet());
			return -1;
		}
		return 1;
	});
}
