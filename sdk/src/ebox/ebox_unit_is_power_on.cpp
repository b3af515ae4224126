#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitIsPowerOn(VEXO_EBOX_UNIT_HANDLE *h, const int *value)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.IsPowerOn ? chip->ops.IsPowerOn(chip, value) : -1;
}
