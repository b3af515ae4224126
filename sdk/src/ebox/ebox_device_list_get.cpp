#include "ebox_internal.h"

extern "C" int VEXOEBoxDeviceListGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::ebox::read_key(h, "vexo_device_list", buf, size, VEXO_EBOX_DEVICE_LIST_SIZE);
}
