#include "vexocore/diag.h"
#include "vexosdk/ebox.h"

// Each chip takes its own host's semaphore around its register cycles; a unit-wide hold would
// only deadlock against them.
extern "C" int VEXOEBoxUnitWait(VEXO_EBOX_UNIT_HANDLE *)
{
	VLOG_ERR("This function should not be called!!!");
	return 1;
}
