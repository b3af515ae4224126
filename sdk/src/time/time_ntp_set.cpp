#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/datetime.h"
#include "vexosdk/service.h"

namespace {

// Restarts a service that stays on and starts one turned on.
void apply(const char *service, bool enable, bool wasEnabled)
{
	if (!enable)
		return;
	if (wasEnabled)
		VLIBServiceRestart(service);
	else
		VLIBServiceStart(service, 0);
}

} // namespace

extern "C" int VEXONTPSet(const VEXONTPCONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (!pConf) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Whether each service was on before its run key is written.
		const bool client = VLIBServiceIsEnabled(VEXO_NTP_CLIENT_SERVICE) == 1;
		const bool server = VLIBServiceIsEnabled(VEXO_NTP_SERVER_SERVICE) == 1;
		// A service being turned off is stopped while it is still enabled: once its run key says
		// disabled, the engine takes it for stopped already and leaves its jobs running.
		if (!pConf->clientEnabled)
			VLIBServiceStop(VEXO_NTP_CLIENT_SERVICE, 0);
		if (!pConf->serverEnabled)
			VLIBServiceStop(VEXO_NTP_SERVER_SERVICE, 0);
		if (VEXONTPConfigSet(pConf) != 0)
			return -1;
		apply(VEXO_NTP_CLIENT_SERVICE, pConf->clientEnabled != 0, client);
		apply(VEXO_NTP_SERVER_SERVICE, pConf->serverEnabled != 0, server);
		return 1;
	});
}
