/*
 * Opens the BIOS device for the caller, who closes the descriptor; -1 on failure.
 */
#include <fcntl.h>

#include "vexosdk/power.h"

extern "C" int VEXOBiosOpen(void)
{
	return ::open(VEXO_BIOS_DEVICE, O_RDWR | O_CLOEXEC);
}
