#include "ebox_internal.h"

// Every chip is set; the last one's result is the unit's.
extern "C" int VEXOEBoxUnitLedDiskStatusAllControl(VEXO_EBOX_UNIT_HANDLE *h, int mode)
{
	int rc = 0;
	for (VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h); chip; chip = chip->chain)
		rc = chip->ops.LedDiskStatusAllControl ? chip->ops.LedDiskStatusAllControl(chip, mode) : 0;
	return rc;
}
