/*
 * Reads the NTP settings into the caller's struct under the exclusive settings lock: the state of
 * both services, then the period and the two server names from the settings file. Success is 1,
 * not 0.
 */
#include <cstring>

#include "time/time_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"
#include "vexosdk/service.h"

extern "C" int VEXONTPGet(VEXONTPCONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (!pConf) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::time::SettingsLock lock(true);
		if (!lock.ok()) {
			VERR(VLIBC_ERR_LOCK);
			return -1;
		}
		// Only a result of exactly 1 counts as enabled; any other value reads as off.
		pConf->clientEnabled = VLIBServiceIsEnabled(VEXO_NTP_CLIENT_SERVICE) == 1;
		pConf->serverEnabled = VLIBServiceIsEnabled(VEXO_NTP_SERVER_SERVICE) == 1;
		// The reads below go unchecked, so the buffers start out empty instead of holding the
		// caller's old bytes.
		std::memset(pConf->szPeriod, 0, sizeof pConf->szPeriod);
		std::memset(pConf->szServer, 0, sizeof pConf->szServer);
		std::memset(pConf->szServerBackup, 0, sizeof pConf->szServerBackup);
		const char *info = "/etc/vexoinfo.conf";
		VLIBCFileGetKeyValue(info, "ntpdate_period", pConf->szPeriod, sizeof pConf->szPeriod, 0);
		VLIBCFileGetKeyValue(info, "ntpdate_server", pConf->szServer, sizeof pConf->szServer, 0);
		VLIBCFileGetKeyValue(info, "ntpdate_server_backup", pConf->szServerBackup, sizeof pConf->szServerBackup, 0);
		// The struct is already filled when a failed unlock turns the call into -1.
		if (!lock.release()) {
			VERR(VLIBC_ERR_UNLOCK);
			return -1;
		}
		return 1;
	});
}
