/*
 * Queries one server for its ADS information and copies the workgroup found there to the caller's
 * buffer.
 */
#include <cstdio>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinWorkgroupByAdsInfo(const char *szHost, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szHost || !*szHost || !szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const std::string adsinfo = vexo::wins::private_path("adsinfo");
		std::string wg;
		// The file is read only after the query succeeds. An absent or empty workgroup returns -1
		// with szBuf untouched.
		if (!vexo::wins::ads_info("-S", szHost) || !vexo::wins::file_key(adsinfo, "workgroup", wg) || wg.empty())
			return -1;
		std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", wg.c_str());
		return 0;
	});
}
