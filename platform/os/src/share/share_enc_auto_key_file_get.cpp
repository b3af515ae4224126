/*
 * Writes the path of a share's key file in the "auto" folder into szBuf.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOShareEncAutoKeyFileGet(const VEXOSHARE *share, char *szBuf, int size)
{
	return vexo::guard(-1, [&] {
		return vexo::os::share::key_file_get("VEXOShareEncAutoKeyFileGet", share, szBuf, size, true);
	});
}
