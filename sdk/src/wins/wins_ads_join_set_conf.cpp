#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

// Joins the domain in ADS mode and changes the configuration only after the join succeeded. If
// that change fails, the result is -1 although the join has been made.
extern "C" int WINIAdsJoinSetConf(VEXOWINJOIN *pReq, int bSigning)
{
	return vexo::guard(-1, [&] {
		if (const int r = WINICheckAndJoinDomain(pReq, 1, bSigning); r != 0) {
			VLOG_ERR("check and join failed (%d) (%d)", r, bSigning);
			return -1;
		}
		if (const int r = ErrWINISmbConfModify1(pReq, 1, bSigning); r != 0) {
			VLOG_ERR("modify configuration failed (%d)", r);
			VEXOWinState1Set("WINIAdsJoinSetConf", "Error System.");
			return -1;
		}
		return 0;
	});
}
