/*
 * Tells whether this host's name in the given domain is taken by another machine, by comparing the
 * addresses it resolves to with those of the local interfaces. The result is 1 when none of them
 * is local, 0 when one is or nothing resolves, and -1 on failure.
 */
#include <cstring>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/net.h"
#include "wins_internal.h"

extern "C" int CheckDNSHostConflict(const char *szDomain)
{
	return vexo::guard(-1, [&] {
		char host[64] = "";
		if (!szDomain || VEXOWinHostNameGet(host) != 0)
			return -1;
		const std::string fqdn = std::string(host) + "." + szDomain;
		ADDRTEXT addrs[20];
		const int n = VEXONetHostAddrGet(fqdn.c_str(), addrs, 20, 0);
		if (n <= 0)
			return 0;
		IFREC recs[32];
		const int nif = VLIBNetGetInterfaceInfo(recs, 32, VEXO_NET_KIND_ADDRESSABLE);
		if (nif <= 0) {
			VLOG_ERR("No net interface found.\n");
			return -1;
		}
		for (int i = 0; i < nif; i++) {
			char ip[64];
			if (VEXOILnxGetIP(&recs[i], ip, sizeof ip) < 0) {
				VLOG_ERR("%s(%d) VEXOILnxGetIP failed.(%X)", recs[i].szName, i, VLIBCErrGet());
				return -1;
			}
			// The second bound keeps j inside addrs should n be larger than the array.
			for (int j = 0; j < n && j < 20; j++)
				if (std::strcmp(addrs[j].szAddr, ip) == 0)
					return 0;
		}
		return 1;
	});
}
