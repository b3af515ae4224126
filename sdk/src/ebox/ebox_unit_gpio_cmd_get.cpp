#include "ebox_internal.h"

// The unit's first chip answers.
extern "C" int VEXOEBoxUnitGpioCmdGet(VEXO_EBOX_UNIT_HANDLE *h, int code)
{
	VEXO_EBOX_HANDLE *chip = vexo::ebox::first_chip(h);
	return chip && chip->ops.GpioCmdGet ? chip->ops.GpioCmdGet(chip, code) : code;
}
