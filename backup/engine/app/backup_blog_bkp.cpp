// Backup of the photo package's blog by its own tool into "<dir>/@blog/".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOBackupBlogBkp(void *, const char *szDir)
{
	return vexo::guard(-1, [&] { return vexo::appbkp::photo_member(vexo::appbkp::kBlogStep, true, szDir, 0, VEXO_SRC_FILE); });
}
