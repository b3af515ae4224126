/*
 * Asks the vendor MTD driver to change a partition's start and size. Both values go to the driver
 * as given, so a range it refuses shows up as a failed ioctl and -1.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "mtd_internal.h"

extern "C" int VEXOMTDModifyPartitionSize(const char *mtdDevice, uint32_t start, uint32_t size)
{
	MTD_CHECK_PARAM(mtdDevice);
	vexo::UniqueFd fd = vexo::mtd::open_device(__func__, mtdDevice, O_RDWR, vexo::mtd::OpenLog::NameDevice);
	if (!fd)
		return -1;
	VEXO_MTD_PARTITION_RESIZE req{start, size};
	if (::ioctl(fd.get(), VEXO_MTD_IOC_RESIZE, &req) != 0) {
		VLOG_TEXT(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", mtdDevice, errno);
		return -1;
	}
	return 0;
}
