/*
 * Helpers for device paths, port kinds and expansion unit disks. eunit_devices walks the SCSI
 * hosts and has add_host_devices append each host's disk names to one vector.
 */
#include "disk_internal.h"

#include <cstdio>
#include <cstring>

#include "../ebox/ebox_internal.h"
#include "vexocore/file.h"
#include "vexosdk/disk.h"

namespace vexo::disk {

// The result points into path and is no copy, so it lives only as long as path does.
const char *strip_dev(const char *path)
{
	return std::strncmp(path, "/dev/", 5) == 0 ? path + 5 : path;
}

int container_bit(int portKind)
{
	switch (portKind) {
	case VEXO_DISK_PORT_INTERNAL: return VEXO_DISK_CONTAINER_INTERNAL;
	case VEXO_DISK_PORT_ESATA: return VEXO_DISK_CONTAINER_ESATA;
	case VEXO_DISK_PORT_EUNIT: return VEXO_DISK_CONTAINER_EUNIT;
	case VEXO_DISK_PORT_USB:
	case VEXO_DISK_PORT_OTHER: return VEXO_DISK_CONTAINER_USB;
	case VEXO_DISK_PORT_CACHE: return VEXO_DISK_CONTAINER_CACHE;
	default: return 0;
	}
}

namespace {

// Appends the names of one host's device list ("/dev/sdia,/dev/sdib").
void add_host_devices(const char *host, std::vector<std::string> &names)
{
	const std::string node = std::string(VEXO_EBOX_SCSI_HOST_DIR) + host + "/" + VEXO_EBOX_INFO_NODE;
	// The call without a buffer yields the size to allocate; the second one reads the text.
	const int len = VLIBCFileGetKeyValue(node.c_str(), "vexo_device_list", nullptr, 0, 0);
	if (len <= 0)
		return;
	std::vector<char> list(static_cast<size_t>(len));
	if (VLIBCFileGetKeyValue(node.c_str(), "vexo_device_list", list.data(), len, 0) <= 0)
		return;
	// No item is longer than the whole list, so the scan below, which has no width, fits.
	std::vector<char> name(list.size());
	char *cursor = list.data();
	// strsep cuts the list in place and sets cursor to null after the last item, which ends the
	// loop.
	for (char *item; (item = strsep(&cursor, ","));) {
		int used = 0;
		// The scan stops at the first non-letter, so "/dev/sdia1" would give "sdia"; an item
		// without the prefix is skipped.
		if (std::sscanf(item, "/dev/%[a-zA-Z]%n", name.data(), &used) == 1 && used > 0)
			names.emplace_back(name.data());
	}
}

} // namespace

bool eunit_devices(std::vector<std::string> &names)
{
	// Names from an earlier call are dropped even when the folder cannot be read.
	names.clear();
	return vexo::ebox::for_each_host([&names](const char *host) { add_host_devices(host, names); });
}

} // namespace vexo::disk
