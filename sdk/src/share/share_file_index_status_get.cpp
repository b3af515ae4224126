/*
 * Reads the file-index flag of a share's status as 0 or 1.
 */
#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" int VLIBShareFileIndexStatusGet(const VEXOSHARE *share, int *value)
{
	return vexo::share::flag_get(share, value, VEXO_SHARE_FILE_INDEX, VEXO_SRC_FILE, __LINE__);
}
