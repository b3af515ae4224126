// The firewall's reload and the network backup's state: small controls in one source.
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/netsvc.h"
#include "vexosdk/service.h"

extern "C" int VEXOFwRuleHup(void)
{
	// The reload itself is the firewall's; the journal's line is what a caller can see of it.
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFwRuleHup");
		return 0;
	});
}

extern "C" int VEXONetBkpIsEnabled(void)
{
	return vexo::guard(0, [&] {
		VEXOOS_ENTER(0, "VEXONetBkpIsEnabled");
		return vexo::across([] { return VLIBServiceIsEnabled("rsyncd"); }) ? 1 : 0;
	});
}
