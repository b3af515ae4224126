#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitWhichFanErr(VEXO_EBOX_UNIT_HANDLE *h, const int *value)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.WhichFanErr ? chip->ops.WhichFanErr(chip, value) : -1;
}
