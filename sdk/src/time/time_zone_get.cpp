/*
 * Reads the stored zone name under the shared settings lock. With a null buffer and size 0 it only
 * reports the size needed, so a caller can ask first and allocate after.
 */
#include <cstring>

#include "time/time_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"

// The stored zone is at most this long.
constexpr int kZoneMax = 255;

extern "C" int VEXOZoneGet(char *szZone, int cbZone, int *pcbNeeded)
{
	return vexo::guard(-1, [&] {
		if (!pcbNeeded || (!szZone && cbZone != 0) || cbZone < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::sdk::time::SettingsLock lock(false);
		if (!lock.ok()) {
			VERR(VLIBC_ERR_LOCK);
			return -1;
		}
		char zone[kZoneMax + 1] = "";
		if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "timezone", zone, sizeof zone, 0) <= 0)
			return -1;
		// The size counts the terminator, so "Fiji" needs 5. It is handed out before the buffer is
		// checked, so a caller whose buffer is too small learns what to pass.
		const int needed = static_cast<int>(std::strlen(zone)) + 1;
		*pcbNeeded = needed;
		if (szZone) {
			if (cbZone < needed) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			std::memcpy(szZone, zone, static_cast<size_t>(needed));
		}
		if (!lock.release()) {
			VERR(VLIBC_ERR_UNLOCK);
			return -1;
		}
		return 0;
	});
}
