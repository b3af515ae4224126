#include <climits>
#include <string>
#include <unistd.h>

#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VEXOFSDirIsMntPoint(const char *dir)
{
	VCHECK_PARAM(dir, -1);
	std::string path = dir;
	if (path.empty() || path[0] != '/') {
		char cwd[PATH_MAX];
		if (!::getcwd(cwd, sizeof cwd)) {
			VERR(VLIBC_ERR_STAT);
			return -1;
		}
		path = std::string(cwd) + "/" + path;
	}
	int rc = VEXOFSIsInMountTable(path.c_str());
	if (rc < 0)
		return -1;
	return rc == VEXO_FS_NOT_MOUNTED ? 0 : 1;
}
