/*
 * Maps a device path to its container bit by way of the port type; a kind without a bit gives -1
 * and leaves container unchanged.
 */
#include "disk_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

extern "C" int VEXODiskContainerGet(const char *devicePath, int *container)
{
	return vexo::guard(-1, [&] {
		if (!devicePath || !container) {
			VLOG_ERR("bad paramters");
			return -1;
		}
		const int bit = vexo::disk::container_bit(VEXOExternalDiskPortType(devicePath));
		if (!bit)
			return -1;
		*container = bit;
		return 0;
	});
}
