/*
 * Goes through a server list and returns 0 at the first host for which one of three ads_info
 * options succeeds, or -1 when none does. Empty entries and those with "*" are passed over.
 */
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinAdsInfoByIPList(const char *szList)
{
	return vexo::guard(-1, [&] {
		if (!szList || !*szList) {
			VLOG_ERR("Invalid parameter, empty IP list");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		for (const std::string &entry : vexo::wins::split_list(szList)) {
			if (entry.empty() || entry.find('*') != std::string::npos)
				continue;
			const std::string host = vexo::wins::host_of(entry);
			for (const char *opt : {"-w", "-S", "-I"})
				if (vexo::wins::ads_info(opt, host))
					return 0;
		}
		return -1;
	});
}
