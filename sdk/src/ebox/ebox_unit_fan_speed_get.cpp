#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitFanSpeedGet(VEXO_EBOX_UNIT_HANDLE *h)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.FanSpeedGet ? chip->ops.FanSpeedGet(chip) : 1;
}
