/*
 * Locks the whole device when lock is 1 and unlocks it for other values.
 */
#include "mtd_internal.h"

extern "C" int VEXOMTDILock(const char *mtdDevice, int lock)
{
	MTD_CHECK_PARAM(mtdDevice);
	return vexo::mtd::whole_device_request(__func__, mtdDevice, lock == 1 ? MEMLOCK : MEMUNLOCK);
}
