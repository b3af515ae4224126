/*
 * Takes the boot lock on the default boot device; VEXOBootUnlock releases it.
 */
#include "vexosdk/boot.h"

extern "C" int VEXOBootLock(void)
{
	return VEXOBootLockSet(VEXO_BOOT_DEVICE, 1);
}
