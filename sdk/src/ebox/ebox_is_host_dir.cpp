#include "ebox_internal.h"

extern "C" int VEXOEBoxIsHostDir(const char *hostDir)
{
	if (!hostDir)
		return 0;
	char devices[VEXO_EBOX_DEVICE_LIST_SIZE];
	if (!vexo::ebox::info_read(vexo::ebox::info_node(hostDir).c_str(), "vexo_device_list", devices, sizeof devices) ||
	    devices[0] == '\0')
		return 0;
	return VEXOEBoxIsSupported();
}
