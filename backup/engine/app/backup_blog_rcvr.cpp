// Restore of the photo package's blog by its own tool from "<dir>/@blog/".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOBackupBlogRcvr(void *, const char *szDir, int flags)
{
	return vexo::guard(-1, [&] { return vexo::appbkp::photo_member(vexo::appbkp::kBlogStep, false, szDir, flags, VEXO_SRC_FILE); });
}
