/*
 * Answers whether network backup is on by asking for the state of the "rsyncd" service, and folds
 * the reply to 1 or 0.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/netservice.h"
#include "vexosdk/service.h"

extern "C" int VEXONetBkpIsEnabled(void)
{
	return vexo::guard(0, [&] {
		VEXOOS_ENTER(0, "VEXONetBkpIsEnabled");
		return vexo::across([] { return VLIBServiceIsEnabled("rsyncd"); }) ? 1 : 0;
	});
}
