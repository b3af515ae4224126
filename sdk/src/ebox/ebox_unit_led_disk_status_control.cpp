#include "ebox_internal.h"

// disk numbers the unit's disks across its chips, in chain order.
extern "C" int VEXOEBoxUnitLedDiskStatusControl(VEXO_EBOX_UNIT_HANDLE *h, int disk, int mode)
{
	for (VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h); chip && disk >= 0; chip = chip->chain) {
		const int count = chip->ops.DiskCountGet ? chip->ops.DiskCountGet(chip) : -1;
		if (count < 0)
			return 0;
		if (disk < count)
			return chip->ops.LedDiskStatusControl ? chip->ops.LedDiskStatusControl(chip, disk, mode) : 0;
		disk -= count;
	}
	return 0;
}
