/*
 * Completes a host record with its ids, device list and deep-sleep flag, all read through its
 * handle. A host that cannot supply the ids and devices is rejected.
 */
#include <cstring>

#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxHostInfoCheck(VEXO_EBOX_HOST_INFO *host)
{
	return vexo::guard(0, [&] {
		if (!host)
			return 0;
		VEXO_EBOX_HANDLE *h = &host->handle;
		const VEXO_EBOX_OPS &ops = h->ops;
		char devices[VEXO_EBOX_DEVICE_LIST_SIZE];
		// The table of a second module whose model has none is empty, so such a host fails here.
		if (!ops.VendorIdGet || !ops.VendorIdGet(h, host->szVendorId, sizeof host->szVendorId) || !ops.DeviceIdGet ||
		    !ops.DeviceIdGet(h, host->szDeviceId, sizeof host->szDeviceId) || !ops.DiskPathGet ||
		    !ops.DiskPathGet(h, devices, sizeof devices))
			return 0;
		// Built aside, so a failed parse leaves the record's old list in place.
		VLIBSZLIST *list = nullptr;
		if (!vexo::ebox::push_devices(&list, devices))
			return 0;
		VLIBCSzListFree(host->pDevList);
		host->pDevList = list;
		// A node without the key has no deep sleep.
		char deepSleep[VEXO_EBOX_ID_SIZE];
		host->deepSleep = vexo::ebox::info_read(h->szInfoPath, "deepsleep_support", deepSleep, sizeof deepSleep) &&
					  std::strcmp(deepSleep, "yes") == 0
				  ? 1
				  : 0;
		return 1;
	});
}
