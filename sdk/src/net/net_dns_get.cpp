/*
 * Copies the first listed name server into the caller's buffer. Having none is still a success, so
 * callers must look for an empty string.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexosdk/net.h"

extern "C" int VEXONetDNSGet(char *szDNS, int cbDNS)
{
	return vexo::guard(-1, [&] {
		if (!szDNS || cbDNS <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::memset(szDNS, 0, static_cast<size_t>(cbDNS));
		std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)> list(VLIBCSzListAlloc(512), VLIBCSzListFree);
		if (!list)
			return -1;
		// The getter may replace the list through its pointer, so ownership is given up for the
		// call and taken back whatever the result.
		VLIBSZLIST *raw = list.release();
		const int rc = VEXONetDNSListGet(&raw);
		list.reset(raw);
		if (rc < 0)
			return -1;
		if (list->nItem > 0)
			std::snprintf(szDNS, static_cast<size_t>(cbDNS), "%s", list->pszItem[0]);
		return 0;
	});
}
