#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitPowerControl(VEXO_EBOX_UNIT_HANDLE *h, int on)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.PowerControl ? chip->ops.PowerControl(chip, on) : 0;
}
