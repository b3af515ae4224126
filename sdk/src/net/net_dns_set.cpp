/*
 * Checks that a text is an IPv4 or IPv6 address and passes it on as a one-item DNS list.
 */
#include <memory>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexosdk/net.h"

extern "C" int VEXONetDNSSet(const char *szDNS)
{
	return vexo::guard(-1, [&] {
		if (VEXONetIPFamilyGet(szDNS) == 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VLIBSZLIST *raw = VLIBCSzListAlloc(64);
		std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)> list(raw, VLIBCSzListFree);
		if (!raw)
			return -1;
		const int pushed = VLIBCSzListPush(&raw, szDNS);
		// The push may change raw, so the owner takes up the new pointer before any return.
		list.release();
		list.reset(raw);
		if (pushed < 0)
			return -1;
		return VEXONetDNSListSet(list.get()) < 0 ? -1 : 0;
	});
}
