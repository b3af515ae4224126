/*
 * Writes to binPath the root of the volume that holds sharePath, or "@sharebin" below it when the
 * volume is USB or SATA and VLIBCIsPlugarium holds. That folder is made on demand; a plain volume
 * root must already exist.
 */
#include <cstdio>
#include <sys/stat.h>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/volume.h"

extern "C" int VEXOShareBinPathGet(const char *sharePath, char *binPath, int size)
{
	return vexo::guard(-1, [&] {
		if (!sharePath || !binPath || size <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VOLUME_PATH_INFO_EX info{};
		if (VolumePathParseEx(sharePath, &info) != 0) {
			VLOG_ERR("Fail to parse volume path of [%s]", sharePath);
			return -1;
		}
		struct stat st;
		if (stat(info.szVolumePath, &st) != 0 || !S_ISDIR(st.st_mode)) {
			VERR(0x8300);
			return -1;
		}
		const bool external = info.location == VEXO_VOL_LOC_USB || info.location == VEXO_VOL_LOC_SATA;
		const bool station = external && vexo::across([&] { return VLIBCIsPlugarium(); });
		int n;
		if (station)
			n = std::snprintf(binPath, static_cast<size_t>(size), "%s/%s", info.szVolumePath, "@sharebin");
		else
			n = std::snprintf(binPath, static_cast<size_t>(size), "%s", info.szVolumePath);
		// snprintf returns the full length without the NUL, so "/volume1" (8) needs a size of 9;
		// at 8 it would be cut.
		if (n >= size) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		if (station && (stat(binPath, &st) != 0 || !S_ISDIR(st.st_mode))) {
			// mkdir's mode is reduced by the umask (022 would leave 0755), so chmod sets the full
			// 0777.
			if (mkdir(binPath, 0777) != 0 || chmod(binPath, 0777) != 0) {
				VLOG_ERR("Failed to mkdir, path=%s\n", binPath);
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
		}
		return 0;
	});
}
