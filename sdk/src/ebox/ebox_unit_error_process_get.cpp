#include "ebox_internal.h"

// The unit is in error handling while any of its chips is.
extern "C" int VEXOEBoxUnitErrorProcessGet(VEXO_EBOX_UNIT_HANDLE *h, int *inProgress)
{
	if (!h || !inProgress)
		return 1;
	int any = 0;
	for (VEXO_EBOX_HANDLE *chip = h->chain; chip; chip = chip->chain) {
		int one = 0;
		if (!(chip->ops.ErrorProcessGet && chip->ops.ErrorProcessGet(chip, &one)))
			return 0;
		any |= one;
	}
	*inProgress = any ? 1 : 0;
	return 1;
}
