/*
 * Finds the port type of a device path by removing the partition number and the /dev prefix and
 * asking VEXOExternalDiskPortCheck about the disk name that remains.
 */
#include <cstring>
#include <vector>

#include "disk_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

extern "C" int VEXOExternalDiskPortType(const char *devicePath)
{
	return vexo::guard(VEXO_DISK_PORT_NONE, [&] {
		if (!devicePath) {
			VLOG_ERR("device path should not be NULL");
			return VEXO_DISK_PORT_NONE;
		}
		std::vector<char> disk(std::strlen(devicePath) + 1);
		if (VEXODiskPartitionNumRemove(devicePath, disk.data(), static_cast<int>(disk.size())) != 0)
			return VEXO_DISK_PORT_NONE;
		const char *name = vexo::disk::strip_dev(disk.data());
		// Tested before the port check, which answers VEXO_DISK_PORT_NONE for a name starting with
		// neither "isd" nor "sd".
		if (std::strncmp(name, "vexoboot", 8) == 0)
			return VEXO_DISK_PORT_BOOT;
		return VEXOExternalDiskPortCheck(name);
	});
}
