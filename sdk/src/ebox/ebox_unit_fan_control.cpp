#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitFanControl(VEXO_EBOX_UNIT_HANDLE *h, int mode)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.FanControl ? chip->ops.FanControl(chip, mode) : 0;
}
