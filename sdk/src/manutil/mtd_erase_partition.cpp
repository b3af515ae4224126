/*
 * Sends an erase request over the whole MTD device.
 */
#include "mtd_internal.h"

extern "C" int VEXOMTDErasePartition(const char *mtdDevice)
{
	MTD_CHECK_PARAM(mtdDevice);
	return vexo::mtd::whole_device_request(__func__, mtdDevice, MEMERASE);
}
