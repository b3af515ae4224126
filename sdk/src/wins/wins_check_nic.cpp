/*
 * Removes from the list, in place, the names that match no interface of this machine and returns
 * how many are left.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/net.h"
#include "vexosdk/wins.h"

extern "C" int VEXOWinCheckNIC(VLIBSZLIST *pList)
{
	return vexo::guard(-1, [&] {
		if (!pList) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		IFREC recs[32];
		const int n = VLIBNetGetInterfaceInfo(recs, 32, VEXO_NET_KIND_ADDRESSABLE);
		if (n < 0) {
			VLOG_ERR("get interface info failed [0x%04X]", VLIBCErrGet());
			return -1;
		}
		// Runs backwards because a removal moves up the entries behind it, which have already been
		// checked.
		for (int i = pList->nItem - 1; i >= 0; i--) {
			const char *name = VLIBCSzListGet(pList, i);
			bool found = false;
			for (int j = 0; j < n && !found; j++)
				found = std::strcmp(recs[j].szName, name) == 0;
			if (!found)
				VLIBCSzListRemove(pList, i);
		}
		return pList->nItem;
	});
}
