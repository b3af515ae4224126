/*
 * Copies the kernel's description of an MTD device into the caller's buffer.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "mtd_internal.h"

extern "C" int VEXOMTDGetDeviceInfo(const char *mtdDevice, void *info, int infoSize)
{
	// MEMGETINFO writes a full mtd_info_user whatever infoSize says, so smaller buffers are
	// refused here.
	MTD_CHECK_PARAM(mtdDevice && info && infoSize >= VEXO_MTD_INFO_SIZE);
	std::memset(info, 0, static_cast<size_t>(infoSize));
	vexo::UniqueFd fd = vexo::mtd::open_device(__func__, mtdDevice, O_RDONLY, vexo::mtd::OpenLog::Plain);
	if (!fd)
		return -1;
	if (::ioctl(fd.get(), MEMGETINFO, info) != 0) {
		VLOG_FN_ERR("fail to get mtd size, errno = %d", errno);
		return -1;
	}
	return 0;
}
