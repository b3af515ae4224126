/*
 * Tells whether dir is a mount point: 1 for yes, 0 for no, -1 on failure. A relative dir is joined
 * to the working directory first, because the mount table holds absolute paths: "data" in /mnt is
 * looked up as "/mnt/data".
 */
#include <climits>
#include <string>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VEXOFSDirIsMntPoint(const char *dir)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(dir, -1);
		std::string path = dir;
		if (path.empty() || path[0] != '/') {
			char cwd[PATH_MAX];
			if (!::getcwd(cwd, sizeof cwd)) {
				VERR(VLIBC_ERR_STAT);
				return -1;
			}
			// In "/" the joined path would begin "//", which no mount-table line holds.
			const std::string base = cwd;
			path = (base == "/" ? base : base + "/") + path;
		}
		int rc = VEXOFSIsInMountTable(path.c_str());
		if (rc < 0)
			return -1;
		return rc == VEXO_FS_NOT_MOUNTED ? 0 : 1;
	});
}
