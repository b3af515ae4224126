/*
 * Reads partition entries from the start of a device until one whose first byte is 0xFF, and
 * returns how many came before it. With null entries it only counts, and *freeOffset then gives
 * the buffer size a second call needs.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "mtd_internal.h"
#include "vexo/io.hpp"

extern "C" int VEXOMTDGetPartitionInfo(const char *mtdDevice, void *entries, int bufferSize, int *freeOffset)
{
	MTD_CHECK_PARAM(mtdDevice && freeOffset && (!entries || bufferSize > 0));
	vexo::UniqueFd fd = vexo::mtd::open_device(__func__, mtdDevice, O_RDONLY, vexo::mtd::OpenLog::Plain);
	if (!fd)
		return -1;
	unsigned char entry[VEXO_FIS_ENTRY_SIZE];
	for (int count = 0;; count++) {
		// Reaching the end of the device sets no errno, so this keeps an old value out of the
		// message.
		errno = 0;
		if (vexo::read_full(fd.get(), entry, sizeof entry) != static_cast<ssize_t>(sizeof entry)) {
			VLOG_FN_ERR("failed to read from %s(errno = %d)", mtdDevice, errno);
			return -1;
		}
		// The offset of this entry is also the number of bytes the entries before it need.
		const long offset = static_cast<long>(count) * VEXO_FIS_ENTRY_SIZE;
		if (entry[0] == 0xFF) {
			*freeOffset = static_cast<int>(offset);
			return count;
		}
		if (entries) {
			// The end marker is not copied, so room for exactly the counted entries is enough.
			if (offset + VEXO_FIS_ENTRY_SIZE > bufferSize) {
				VLOG_FN_ERR("not enough memory");
				return -1;
			}
			std::memcpy(static_cast<unsigned char *>(entries) + offset, entry, sizeof entry);
		}
	}
}
