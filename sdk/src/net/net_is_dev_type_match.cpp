/*
 * Tells whether an interface belongs to a kind by listing that kind and looking for the name; the
 * other fields of pRec are not compared. The listing holds only interfaces that are up, so one
 * that is down does not match.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

extern "C" int VEXONetIsDevTypeMatch(IFREC *pRec, unsigned kind)
{
	return vexo::guard(0, [&] {
		if (!pRec) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		IFREC recs[32];
		const int n = VLIBNetGetInterfaceInfo(recs, 32, kind);
		if (n < 0) {
			VLOG_ERR("Failed to VLIBNetGetInterfaceInfo(0x%X)=[%d], vexoerr=[0x%04X]", kind, n, VLIBCErrGet());
			return 0; // the listing's own error stays
		}
		for (int i = 0; i < n; i++)
			if (std::strncmp(recs[i].szName, pRec->szName, sizeof recs[i].szName) == 0)
				return 1;
		VERR(VLIBC_ERR_IFACE_KIND);
		return 0;
	});
}
