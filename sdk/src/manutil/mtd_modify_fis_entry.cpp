#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "mtd_internal.h"

extern "C" int VEXOMTDModifyFISEntry(const char *mtdDevice, const VEXO_MTD_FIS_ENTRY *entry)
{
	MTD_CHECK_PARAM(mtdDevice && entry);
	vexo::UniqueFd fd = vexo::mtd::open_device(__func__, mtdDevice, O_RDWR, vexo::mtd::OpenLog::NameDevice);
	if (!fd)
		return -1;
	// The driver only reads the request; the cast is what the ioctl interface takes.
	if (::ioctl(fd.get(), VEXO_MTD_IOC_FIS_ENTRY, const_cast<VEXO_MTD_FIS_ENTRY *>(entry)) != 0) {
		VLOG_FN_NAMED(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", mtdDevice, errno);
		return -1;
	}
	return 0;
}
