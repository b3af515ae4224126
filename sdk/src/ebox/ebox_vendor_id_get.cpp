/*
 * Reads the "vendorid" key into the caller's buffer through read_key.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxVendorIdGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::guard(0, [&] {
		return vexo::ebox::read_key(h, "vendorid", buf, size, 1);
	});
}
