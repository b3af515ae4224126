/*
 * Asks the controllers of a comma-separated list, one by one, for their workgroup name. The first
 * answer goes into szBuf and the private workgroup file, and ends the search.
 */
#include <cstdio>
#include <string>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int GetWorkgroupFromNmblookup(char *szBuf, int cbBuf, const char *szServers)
{
	return vexo::guard(-1, [&] {
		const char *const tag = "GetWorkgroupFromNmblookup";
		if (!szBuf || cbBuf <= 0 || !szServers) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		for (const std::string &entry : vexo::wins::split_list(szServers)) {
			// Empty entries and "*" wildcards name no host that could be asked.
			if (entry.empty() || entry.find('*') != std::string::npos)
				continue;
			const std::string host = vexo::wins::host_of(entry);
			// The nmblookup query runs only when the ads info query fails.
			if (VEXOWinWorkgroupByAdsInfo(host.c_str(), szBuf, cbBuf) != 0 &&
			    VEXOWinWorkgroupByNmblookup(host.c_str(), szBuf, cbBuf) != 0) {
				VLOG(LOG_INFO, "didn't find workgroup name!! check target=%s", host.c_str());
				continue;
			}
			const std::string path = vexo::wins::private_path("workgroup");
			vexo::Rewrite rw;
			rw.begin(path.c_str());
			rw.print("Workgroup: %s\n", szBuf);
			// A failed write returns -1 although szBuf already holds the name.
			if (!rw.commit(0, 0, 0644)) {
				VLOG_ERR("failed to write %s", path.c_str());
				VERR(rw.error());
				VEXOWinState1Set(tag, "Error System.");
				return -1;
			}
			VLOG(LOG_INFO, "get domain workgroup:%s", szBuf);
			return 0;
		}
		VEXOWinState1Set(tag, "Can't get domain workgroup.");
		return -1;
	});
}
