/*
 * Reads the workgroup from the [global] section of the Samba configuration, the same key that
 * ErrWINISmbConfModify1 sets, into the caller's buffer.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "wins_internal.h"

extern "C" int VEXOWinWorkgroupGet(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VLIBCFileGetSectionValue(vexo::wins::kSmbConf, "global", "workgroup", szBuf, cbBuf) != 0) {
			VLOG_ERR("Failed to get workgroup information.");
			return -1;
		}
		return 0;
	});
}
