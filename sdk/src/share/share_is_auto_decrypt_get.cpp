/*
 * Reads the auto-decrypt flag of a share's status as 0 or 1.
 */
#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" int VLIBShareIsAutoDecryptGet(const VEXOSHARE *share, int *value)
{
	return vexo::share::flag_get(share, value, VEXO_SHARE_AUTO_DECRYPT, VEXO_SRC_FILE, __LINE__);
}
