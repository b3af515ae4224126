/*
 * Finds the ADS realm for a join request and stores it in szFQDN. The first source that answers a
 * query ends the search; the realm is then read from the private adsinfo file and checked for
 * characters that configuration files cannot hold.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int WINIGetRealm(VEXOWINJOIN *pReq)
{
	return vexo::guard(-1, [&] {
		if (!pReq) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Empty sources are skipped, and a NetBIOS name is tried with "-w" before "-S".
		const bool found = (pReq->szDCList[0] && VEXOWinAdsInfoByIPList(pReq->szDCList) == 0) ||
				   (pReq->szNetBIOS[0] && (vexo::wins::ads_info("-w", pReq->szNetBIOS) || vexo::wins::ads_info("-S", pReq->szNetBIOS))) ||
				   (pReq->szKDCList[0] && VEXOWinAdsInfoByIPList(pReq->szKDCList) == 0);
		if (!found) {
			VLOG_ERR("can't get ads realm");
			return -1;
		}
		const std::string adsinfo = vexo::wins::private_path("adsinfo");
		if (::access(adsinfo.c_str(), R_OK) != 0) {
			VLOG_ERR("can't open file adsinfo, error is [%d]", errno);
			return -1;
		}
		std::string realm;
		if (!vexo::wins::file_key(adsinfo, "Realm", realm) || realm.empty()) {
			VLOG_ERR("get empty realm");
			return -1;
		}
		if (!vexo::wins::config_name_ok(realm.c_str())) {
			VLOG_ERR("invalid realm [%s]", realm.c_str());
			return -1;
		}
		// A realm that differs only in case leaves the caller's spelling as it is.
		if (strcasecmp(realm.c_str(), pReq->szFQDN) != 0)
			std::snprintf(pReq->szFQDN, sizeof pReq->szFQDN, "%s", realm.c_str());
		VLOG(LOG_INFO, "write realm = %s", pReq->szFQDN);
		return 0;
	});
}
