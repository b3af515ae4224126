/*
 * Stops at the first chip that lacks the operation or fails, leaving later chips as they were; an
 * empty chain gives 1.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOEBoxUnitLedDiskLight(VEXO_EBOX_UNIT_HANDLE *h, int flag)
{
	if (!h) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	for (VEXO_EBOX_HANDLE *chip = h->chain; chip; chip = chip->chain)
		if (!(chip->ops.LedDiskLight && chip->ops.LedDiskLight(chip, flag)))
			return 0;
	return 1;
}
