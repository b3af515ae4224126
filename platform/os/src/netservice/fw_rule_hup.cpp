#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/netservice.h"

extern "C" int VEXOFwRuleHup(void)
{
	// The reload itself is the firewall's; the journal's line is what a caller can see of it.
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFwRuleHup");
		return 0;
	});
}
