/*
 * Finds the volume part of a share path and copies it to the caller's buffer. A path that cannot
 * be parsed and a buffer that is too small set different errors, both with -1.
 */
#include <cstdio>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VEXOShareVolPathGet(const char *sharePath, char *volPath, int size)
{
	return vexo::guard(-1, [&] {
		const char *szSharePath = sharePath;
		char *szVolPath = volPath;
		const int sizeVolPath = size;
		VCHECK_ARG(((void *)0) != szSharePath, -1);
		VCHECK_ARG(((void *)0) != szVolPath, -1);
		VCHECK_ARG(0 < sizeVolPath, -1);
		VOLUME_PATH_INFO_EX info{};
		if (VolumePathParseEx(szSharePath, &info) != 0) {
			vexo::share::fail_as(0xBE00, VEXO_SRC_FILE, __LINE__);
			return -1;
		}
		// The terminator needs room too: a volume path of 8 characters takes a size of 9.
		if (std::snprintf(szVolPath, static_cast<size_t>(sizeVolPath), "%s", info.szVolumePath) >= sizeVolPath) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		return 0;
	});
}
