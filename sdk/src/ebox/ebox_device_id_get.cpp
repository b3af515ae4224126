#include "ebox_internal.h"

extern "C" int VEXOEBoxDeviceIdGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::ebox::read_key(h, "deviceid", buf, size, VEXO_EBOX_ID_SIZE);
}
