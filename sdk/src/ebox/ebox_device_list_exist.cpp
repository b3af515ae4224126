/*
 * Probes the info node for a device list key without passing a buffer; a null handle counts as
 * none.
 */
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexosdk/ebox.h"

extern "C" int VEXOEBoxDeviceListExist(VEXO_EBOX_HANDLE *h)
{
	return vexo::guard(0, [&] {
		return h && VLIBCFileGetKeyValue(h->szInfoPath, "vexo_device_list", nullptr, 0, 0) > 0 ? 1 : 0;
	});
}
