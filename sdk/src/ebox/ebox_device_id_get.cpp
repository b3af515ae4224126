/*
 * Looks up the chip's device id in its info node, refusing buffers under VEXO_EBOX_ID_SIZE.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxDeviceIdGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::guard(0, [&] {
		return vexo::ebox::read_key(h, "deviceid", buf, size, VEXO_EBOX_ID_SIZE);
	});
}
