/*
 * Reads [global] of smb.conf to tell which domain or workgroup the machine is set up for. The name
 * goes to szName and the membership flag to pIsDomain, while pIsWinbind may be null.
 */
#include <cstdio>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexosdk/service.h"
#include "vexosdk/wins.h"

extern "C" int WINIQuery1(char *szName, int cbName, int *pIsDomain, int *pIsWinbind)
{
	return vexo::guard(-1, [&] {
		if (!szName || cbName <= 0 || !pIsDomain) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VLIBSZHASH *global = VLIBCSzHashAlloc(1024);
		if (!global) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		int ret = -1;
		if (VLIBCFileGetSection("/usr/vexo/etc/smb.conf", "global", &global) < 0) {
			VLOG_ERR("VLIBCFileGetSection failed [%X]!!", VLIBCErrGet());
		} else if (const char *security = VLIBCSzHashGetValue(global, "security"); !security) {
			VLOG_ERR("key [security] not found or error!!");
		} else {
			// "ads" reports the realm as a domain, "domain" reports the workgroup as a domain, and
			// other values report the workgroup with flag 0.
			const bool ads = std::strcmp(security, "ads") == 0;
			const char *key = ads ? "realm" : "workgroup";
			const char *value = VLIBCSzHashGetValue(global, key);
			// The name is cleared even if the key turns out to be missing.
			std::memset(szName, 0, static_cast<size_t>(cbName));
			if (!value) {
				VLOG_ERR("key [%s] not found or error!!", key);
			} else {
				std::snprintf(szName, static_cast<size_t>(cbName), "%s", value);
				*pIsDomain = ads || std::strcmp(security, "domain") == 0 ? 1 : 0;
				if (pIsWinbind)
					*pIsWinbind = VLIBServiceIsEnabled("winbindd") == 1 ? 1 : 0;
				ret = 0;
			}
		}
		VLIBCSzHashFree(global);
		return ret;
	});
}
