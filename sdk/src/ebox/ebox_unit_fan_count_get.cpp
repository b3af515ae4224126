#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitFanCountGet(VEXO_EBOX_UNIT_HANDLE *h)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.FanCountGet ? chip->ops.FanCountGet(chip) : -1;
}
