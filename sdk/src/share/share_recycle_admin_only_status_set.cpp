/*
 * Passes the VEXO_SHARE_RECYCLE_ADMIN flag to the common flag setter, with its own source
 * position.
 */
#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" int VLIBShareRecycleAdminOnlyStatusSet(VEXOSHARE *share, int on)
{
	return vexo::share::flag_set(share, on, VEXO_SHARE_RECYCLE_ADMIN, VEXO_SRC_FILE, __LINE__);
}
