/*
 * Looks up one value in the private domain_info file and returns its length, 0 when there is none,
 * or -1 on failure.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "wins_internal.h"

extern "C" int VEXOWinDomainInfoGet(const char *szKey, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szKey || !szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		szBuf[0] = '\0';
		const std::string file = vexo::wins::private_path("domain_info");
		if (VLIBCFileExist(file.c_str()) != 1)
			return 0;
		const int n = VLIBCFileGetKeyValue(file.c_str(), szKey, szBuf, cbBuf, 0);
		if (n < 0) {
			VLOG_ERR("get %s failed " VERR_FMT, szKey, VERR_ARGS);
			return -1;
		}
		// The reader's count is lowered by one, so counts of 0 and 1 both come back as 0.
		return n > 0 ? n - 1 : 0;
	});
}
