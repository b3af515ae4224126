/*
 * Unmounts the boot partition and gives back what this process's lock took.
 */
#include "vexosdk/boot.h"

extern "C" int VEXOBootUnlock(void)
{
	return VEXOBootLockSet(VEXO_BOOT_DEVICE, 0);
}
