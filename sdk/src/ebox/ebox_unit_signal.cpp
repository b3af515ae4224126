/*
 * Does nothing to the unit: the call is logged and 1 returned.
 */
#include "vexocore/diag.h"
#include "vexosdk/ebox.h"

// See VEXOEBoxUnitWait.
extern "C" int VEXOEBoxUnitSignal(VEXO_EBOX_UNIT_HANDLE *)
{
	VLOG_ERR("This function should not be called!!!.");
	return 1;
}
