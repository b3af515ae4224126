#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitGpioWrite(VEXO_EBOX_UNIT_HANDLE *h, int value)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.GpioWrite ? chip->ops.GpioWrite(chip, value) : 0;
}
