// Restore of the surveillance package by its own tool from "<dir>/@surveillance/".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/error.h"

using namespace vexo::appbkp;

// Has no installation check, unlike the backup: without the package its tool prints no version,
// and the restore is refused with an event. The flags are ignored, so the tool never gets "-o".
extern "C" int VEXOBackupSurveillanceRcvr(void *, const char *szDir, int)
{
	return vexo::guard(-1, [&] {
		if (!szDir) {
			VERR(VLIBC_ERR_BAD_PARAM);
			event(kEventRestoreFailed, kSurveillanceName);
			return -1;
		}
		if (VEXOBackupSurveillanceVersionCheck() != 1) {
			APPBKP_ERR("VEXOBackupSurveillanceVersionCheck() failed");
			event(kEventRestoreRefused, kSurveillanceName,
			      "The installed version of Vigilarium or its related package is not valid.");
			return -1;
		}
		return run_tool(kSurveillanceStep, false, szDir, false, VEXO_SRC_FILE);
	});
}
