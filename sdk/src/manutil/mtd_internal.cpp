/*
 * Opens MTD devices and applies one erase, lock or unlock request to a whole device. The size is
 * asked of the driver on the same descriptor that carries the request, and UniqueFd closes it on
 * every way out.
 */
#include "mtd_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>

namespace vexo::mtd {

UniqueFd open_device(const char *func, const char *dev, int flags, OpenLog log)
{
	// O_CLOEXEC keeps the descriptor from passing to programs the process later executes.
	UniqueFd fd(::open(dev, flags | O_CLOEXEC));
	if (!fd) {
		if (log == OpenLog::NameDevice)
			VLOG_FN_AS(LOG_ERR, func, "fail to open mtd device %s, errno = %d", dev, errno);
		else
			VLOG_FN_AS(LOG_ERR, func, "fail to open mtd device, errno = %d", errno);
	}
	// After a failure this is empty, and callers must test it before use.
	return fd;
}

int whole_device_request(const char *func, const char *dev, unsigned long req)
{
	UniqueFd fd = open_device(func, dev, O_RDWR, OpenLog::NameDevice);
	if (!fd)
		return -1;
	mtd_info_user info{};
	if (::ioctl(fd.get(), MEMGETINFO, &info) != 0) {
		VLOG_FN_AS(LOG_ERR, func, "Could not get MTD device info for %s, errno = %d", dev, errno);
		return -1;
	}
	// Start 0 and the full size in bytes cover the device from end to end.
	erase_info_user range{0, info.size};
	// A flash without block locking (the kernel answers EOPNOTSUPP) has nothing locked: its
	// unlock is done.
	if (::ioctl(fd.get(), req, &range) != 0 && !(req == MEMUNLOCK && errno == EOPNOTSUPP)) {
		if (req == MEMERASE)
			VLOG_TEXT(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", dev, errno);
		else
			VLOG_TEXT(LOG_ERR, "Could not lock/unlock MTD device: %s, errno = %d\n", dev, errno);
		return -1;
	}
	return 0;
}

} // namespace vexo::mtd
