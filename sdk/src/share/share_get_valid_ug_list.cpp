/*
 * Filters a comma-separated list: it is split, passed through VEXOShareValidUGListBuild and joined
 * again. The caller owns the returned text and releases it with free.
 */
#include <cstdlib>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

extern "C" char *VLIBShareGetValidUGList(const char *list)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		const char *szList = list;
		VCHECK_ARG(((void *)0) != szList, nullptr);
		int cb = 1024;
		char *out = static_cast<char *>(std::calloc(1, static_cast<size_t>(cb)));
		VLIBSZLIST *split = VLIBCSzListAlloc(1024);
		VLIBSZLIST *valid = nullptr;
		bool ok = false;
		if (!out || !split) {
			VLOG_ERR("calloc failed (%m)");
			VERR(VLIBC_ERR_NO_MEMORY);
		} else if (VLIBCStrSep(szList, ",", &split) < 0) {
			VLOG_ERR("VLIBCStrSep failed " VERR_FMT, VERR_ARGS);
		} else if ((valid = VEXOShareValidUGListBuild(split))) {
			// With no item left the join is skipped and out stays as calloc made it, so the caller
			// gets "" and not null.
			ok = valid->nItem == 0 || VLIBCSzListJoin(valid, ",", &out, &cb) >= 0;
			if (!ok)
				VLOG_ERR("VLIBCSzListJoin failed " VERR_FMT, VERR_ARGS);
		}
		VLIBCSzListFree(split);
		VLIBCSzListFree(valid);
		if (!ok) {
			std::free(out);
			return nullptr;
		}
		return out;
	});
}
