#include "ebox_internal.h"

extern "C" int VEXOEBoxVendorIdGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::ebox::read_key(h, "vendorid", buf, size, 1);
}
