#include <string>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/gluster.h"
#include "vexosdk/volume.h"

extern "C" int VEXOVolumeIsUsedByGlusterfs(const char *path)
{
	return vexo::guard(-1, [&] {
		if (!path) {
			VLOG_ERR("Bad Parameter.");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		int node = VEXOGlusterIsStorageNode();
		if (node < 0) {
			VLOG_ERR("Failed to check storage node of glusterservice.");
			return node;
		}
		if (node == 0)
			return 0;
		VOLUME_PATH_INFO_EX vol = {};
		if (VolumePathParseEx(path, &vol) < 0)
			return -1;
		if (vol.location == VEXO_VOL_LOC_EUNIT) {
			// Expansion-unit volumes serve as bricks only where two heads share the units.
			if (VLIBCSupportDualHead() != 1)
				return 0;
		} else if (vol.location != VEXO_VOL_LOC_INTERNAL) {
			return 0;
		}
		// A brick is marked by an entry "@brick" of any kind in the volume's top folder.
		struct stat st;
		return ::lstat((std::string(vol.szVolumePath) + "/@brick").c_str(), &st) == 0 ? 1 : 0;
	});
}
