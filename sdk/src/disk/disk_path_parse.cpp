/*
 * Breaks a disk path into container type, disk number, partition number and unit letter. The port
 * type decides how far it goes: boot and iSCSI disks end after the container and partition, other
 * disks are numbered by their letter, and expansion unit disks by their place in the unit's device
 * list.
 */
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "disk_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

namespace {

// 'a' = 1; 0 for anything but a lower-case letter.
int letter_number(char c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0;
}

} // namespace

extern "C" int VEXODiskPathParse(const char *diskPath, VEXODISKPATHINFO *info)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(diskPath && info, -1);
		const int kind = VEXOExternalDiskPortType(diskPath);
		if (kind == VEXO_DISK_PORT_NONE) {
			VLOG_ERR("bad paramters: unknown device, disk path: %s", diskPath);
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const char *name = vexo::disk::strip_dev(diskPath);
		std::vector<char> disk(std::strlen(name) + 1);
		*info = VEXODISKPATHINFO{};
		// "sda3" gives 3 and leaves "sda" in disk; "sda" gives 0. The buffer has room for the full
		// name, so nothing is cut.
		info->partitionNumber = VEXODiskPartitionNumGet(name, disk.data(), static_cast<int>(disk.size()));
		const int bit = vexo::disk::container_bit(kind);
		// A kind without a container bit is given 1.
		info->containerType = bit ? bit : 1;
		if (kind == VEXO_DISK_PORT_BOOT || kind == VEXO_DISK_PORT_ISCSI) {
			VLOG_ERR("Unknown diskType");
			return 0;
		}
		const char *letters = disk.data() + 2; // after "sd"
		info->diskNumber = letter_number(letters[0]);
		if (kind == VEXO_DISK_PORT_EUNIT && letters[0] && std::isalpha(static_cast<unsigned char>(letters[1]))) {
			// A unit's disk: its unit's letter, then its place in the unit's device list.
			const std::string device = std::string("/dev/") + disk.data();
			char unit[64];
			const int place = VEXODiskEunitNameGet(device.c_str(), unit, sizeof unit);
			if (place < 0) {
				VERR(VLIBC_ERR_NOT_FOUND);
				return -1;
			}
			// For "sdia" at place 0 this is disk 1, and the letter i makes the unit 9.
			info->diskNumber = place + 1;
			info->unitLetter = letter_number(letters[0]);
		}
		return 0;
	});
}
