/*
 * Sorts a path by its volume's location, with 0 for a null or unparsed path and for other
 * locations.
 */
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VEXOShareLocTypeGet(const char *path)
{
	return vexo::guard(0, [&] {
		if (!path) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		VOLUME_PATH_INFO_EX info{};
		if (VolumePathParseEx(path, &info) != 0)
			return 0;
		switch (info.location) {
		case VEXO_VOL_LOC_INTERNAL:
		case VEXO_VOL_LOC_EUNIT:
			return 1;
		case VEXO_VOL_LOC_USB:
		case VEXO_VOL_LOC_SATA:
			// VEXOShareIsACLShare accepts 3, a share bin on an external volume, but not 2.
			return std::strstr(path, "@sharebin") ? 3 : 2;
		case VEXO_VOL_LOC_GLUSTER:
			return 4;
		default:
			return 0;
		}
	});
}
