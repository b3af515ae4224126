/*
 * Fetches the chip's comma-separated device list from its info node, refusing buffers under
 * VEXO_EBOX_DEVICE_LIST_SIZE.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxDeviceListGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::guard(0, [&] {
		return vexo::ebox::read_key(h, "vexo_device_list", buf, size, VEXO_EBOX_DEVICE_LIST_SIZE);
	});
}
