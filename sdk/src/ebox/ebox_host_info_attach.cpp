/*
 * Adds a chip and its devices to a unit. On success the unit owns the chip and frees it with its
 * chain; on failure the caller still owns it.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxHostInfoAttach(VEXO_EBOX_HOST_INFO *unit, VEXO_EBOX_HANDLE *chip)
{
	return vexo::guard(0, [&] {
		char devices[VEXO_EBOX_DEVICE_LIST_SIZE];
		if (!unit || !chip || !VEXOEBoxDeviceListGet(chip, devices, sizeof devices) ||
		    !vexo::ebox::push_devices(&unit->pDevList, devices))
			return 0;
		// The chip is linked last, so a failure above leaves the chain unchanged.
		VEXO_EBOX_HANDLE **end = &unit->handle.chain;
		while (*end)
			end = &(*end)->chain;
		chip->chain = nullptr;
		*end = chip;
		return 1;
	});
}
