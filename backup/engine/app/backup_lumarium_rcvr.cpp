// Restore of the photo package by its own tool from "<dir>/@photo/".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOBackupLumariumRcvr(void *, const char *szDir, int flags)
{
	return vexo::guard(-1, [&] { return vexo::appbkp::photo_member(vexo::appbkp::kPhotoStep, false, szDir, flags, VEXO_SRC_FILE); });
}
