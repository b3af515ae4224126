#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitGpioRead(VEXO_EBOX_UNIT_HANDLE *h, int code, int *value)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.GpioRead ? chip->ops.GpioRead(chip, code, value) : 0;
}
