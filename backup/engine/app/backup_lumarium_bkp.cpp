// Backup of the photo package by its own tool into "<dir>/@photo/".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOBackupLumariumBkp(void *, const char *szDir)
{
	return vexo::guard(-1, [&] { return vexo::appbkp::photo_member(vexo::appbkp::kPhotoStep, true, szDir, 0, VEXO_SRC_FILE); });
}
