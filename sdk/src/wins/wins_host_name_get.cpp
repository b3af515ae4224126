/*
 * Takes the host name from "netbios name" in smb.conf, else from the system; szBuf must have room
 * for 64 bytes.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/net.h"
#include "wins_internal.h"

extern "C" int VEXOWinHostNameGet(char *szBuf)
{
	return vexo::guard(-1, [&] {
		if (!szBuf) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VLIBCFileGetSectionValue(vexo::wins::kSmbConf, "global", "netbios name", szBuf, 64) == 0 && *szBuf)
			return 0;
		if (VEXOLnxGetHostname(szBuf) == 1)
			return 0;
		VLOG_ERR("can't get HostName");
		return -1;
	});
}
