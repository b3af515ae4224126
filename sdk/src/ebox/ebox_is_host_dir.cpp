/*
 * Gives VEXOEBoxIsSupported's answer only when the host's device list can be read and is not
 * empty; otherwise 0.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxIsHostDir(const char *hostDir)
{
	return vexo::guard(0, [&] {
		if (!hostDir)
			return 0;
		char devices[VEXO_EBOX_DEVICE_LIST_SIZE];
		if (!vexo::ebox::info_read(vexo::ebox::info_node(hostDir).c_str(), "vexo_device_list", devices, sizeof devices) ||
		    devices[0] == '\0')
			return 0;
		return VEXOEBoxIsSupported();
	});
}
