/*
 * Records whether the host is joined and then brings winbindd in line with it. The record is
 * written first and is not rolled back when the service step fails with -1.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/service.h"
#include "vexosdk/wins.h"

extern "C" int VEXOWinDomainJoinedSet(int bJoined)
{
	return vexo::guard(-1, [&] {
		if (VLIBCINFOSetKeyValue("domainjoined", bJoined ? "yes" : "no") < 0) {
			VLOG_ERR("set domainjoined failed " VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (!bJoined) {
			if (VLIBServiceStop("winbindd", 1) < 0) {
				VLOG_ERR("stop winbindd failed " VERR_FMT, VERR_ARGS);
				return -1;
			}
			return 0;
		}
		const int paused = VLIBServiceIsContainCustomReason("winbindd");
		if (paused < 0) {
			VLOG_ERR("read winbindd pause reasons failed " VERR_FMT, VERR_ARGS);
			return -1;
		}
		// With no pause reason the service is started right away; otherwise only its run key is
		// enabled and it is not started here.
		if (paused == 0 ? VLIBServiceStart("winbindd", 0) == -1
				: VLIBServicecfgRunKeySet("winbindd", VEXO_SERVICE_RUNKEY_ENABLE) < 0) {
			VLOG_ERR("enable winbindd failed " VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
