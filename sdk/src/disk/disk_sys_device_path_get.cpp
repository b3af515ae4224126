#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/disk.h"

extern "C" int VEXODiskSysDevicePathGet(char *path, int size)
{
	return vexo::guard(-1, [&] {
		if (!path || size <= 0) {
			VLOG_ERR("out put szDevPath can not be NULL and path length can't be zero");
			return -1;
		}
		// The system partition: the RAID array over the disks, or the first partition of sda.
		const int n = VLIBCSupportRaid() ? std::snprintf(path, static_cast<size_t>(size), "%s", "/dev/md0")
						 : std::snprintf(path, static_cast<size_t>(size), "%s/%sa1", "/dev", "sd");
		if (n < 0 || n >= size) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		return 0;
	});
}
