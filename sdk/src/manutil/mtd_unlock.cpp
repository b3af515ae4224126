/*
 * Unlocks the whole device by passing 0 to VEXOMTDILock.
 */
#include "vexosdk/mtd.h"

extern "C" int VEXOMTDUnlock(const char *mtdDevice)
{
	return VEXOMTDILock(mtdDevice, 0);
}
