/*
 * Adds up the disks of all chips in the chain. One chip that cannot be counted makes the whole
 * answer -1, and an empty chain gives 0.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxUnitDiskCountGet(VEXO_EBOX_UNIT_HANDLE *h)
{
	if (!h)
		return -1;
	int total = 0;
	for (VEXO_EBOX_HANDLE *chip = h->chain; chip; chip = chip->chain) {
		const int count = chip->ops.DiskCountGet ? chip->ops.DiskCountGet(chip) : -1;
		if (count < 0) {
			VLOG_ERR("failed to get disk number of host %u", static_cast<unsigned>(chip->hostNumber));
			return -1;
		}
		total += count;
	}
	return total;
}
