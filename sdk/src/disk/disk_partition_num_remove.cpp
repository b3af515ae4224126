/*
 * Copies a partition path and cuts it at the first digit, so "/dev/sda3" becomes "/dev/sda".
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

extern "C" int VEXODiskPartitionNumRemove(const char *partPath, char *diskPath, int size)
{
	return vexo::guard(-1, [&] {
		if (!partPath || !diskPath) {
			VLOG(LOG_DEBUG, "Bad parameters");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const size_t len = std::strlen(partPath);
		// The buffer must hold the uncut path and its null: "/dev/sda3" needs 10 bytes.
		if (size <= 0 || static_cast<size_t>(size) <= len) {
			VLOG_ERR("buffer size of szDiskPath should be longer than string length of szPartPath");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::memcpy(diskPath, partPath, len + 1);
		// Without a digit the index is the length, and the null overwrites itself.
		diskPath[std::strcspn(diskPath, "0123456789")] = '\0';
		return 0;
	});
}
