/*
 * Writes the given name servers to the static resolver file and then switches DNS to static mode.
 * Every entry is checked first, so a bad one stops the call before the rewrite begins.
 */
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexosdk/net.h"

extern "C" int VEXONetDNSListSet(VLIBSZLIST *pList)
{
	return vexo::guard(-1, [&] {
		if (!pList || pList->nItem < 1) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		for (int i = 0; i < pList->nItem; i++)
			if (!pList->pszItem[i] || VEXONetIPFamilyGet(pList->pszItem[i]) == 0) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
		vexo::Rewrite rw;
		bool ok = rw.begin(VEXO_RESOLV_CONF_STATIC);
		for (int i = 0; ok && i < pList->nItem; i++)
			ok = rw.print("nameserver\t%s\n", pList->pszItem[i]);
		if (!ok || !rw.commit(0, 0, 0644)) {
			VERR(rw.error());
			return -1;
		}
		// Comes after the commit; if it fails, the new file stays in place.
		return VEXONetDNSModeSet("static") < 0 ? -1 : 0;
	});
}
