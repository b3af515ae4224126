#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "disk_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/disk.h"

namespace {

// The platform's port maps: bit n stands for the disk whose third letter is 'a' + n.
struct PortMaps {
	uint64_t internal = 0, esata = 0, usb = 0, cache = 0;
};

// Read once per process, once "usbportcfg" could be read.
bool g_mapsRead = false;
PortMaps g_maps;

bool read_map(const char *key, uint64_t &map)
{
	char value[64];
	if (vexo::across([&] { return VLIBCFileGetKeyValue(vexo::disk::kPlatformFile, key, value, sizeof value, 0); }) <= 0)
		return false;
	map = std::strtoull(value, nullptr, 16);
	return true;
}

bool load_maps()
{
	if (g_mapsRead)
		return true;
	PortMaps m;
	if (!read_map("usbportcfg", m.usb)) {
		VLOG_ERR("Get %s key from %s Error", "usbportcfg", vexo::disk::kPlatformFile);
		return false;
	}
	read_map("internalportcfg", m.internal);
	read_map("esataportcfg", m.esata);
	read_map("cacheportcfg", m.cache);
	g_maps = m;
	g_mapsRead = true;
	return true;
}

// Whether an expansion unit lists the disk; an unreadable host folder lists none.
bool in_expansion_unit(const char *diskName)
{
	std::vector<std::string> names;
	return vexo::disk::eunit_devices(names) && std::find(names.begin(), names.end(), diskName) != names.end();
}

} // namespace

extern "C" int VEXOExternalDiskPortCheck(const char *diskName)
{
	return vexo::guard(VEXO_DISK_PORT_NONE, [&] {
		if (!diskName || !load_maps())
			return VEXO_DISK_PORT_NONE;
		if (std::strncmp(diskName, "isd", 3) == 0)
			return VEXO_DISK_PORT_ISCSI;
		if (std::strncmp(diskName, "sd", 2) != 0) {
			VLOG(LOG_DEBUG, "expected sdx or /dev/sdx, not %s, not match any port type", diskName);
			return VEXO_DISK_PORT_NONE;
		}
		// A third character other than a letter names no bit of the maps.
		const char letter = diskName[2];
		const uint64_t bit = letter >= 'a' && letter <= 'z' ? uint64_t{1} << (letter - 'a') : 0;
		if (g_maps.esata & bit)
			return in_expansion_unit(diskName) ? VEXO_DISK_PORT_EUNIT : VEXO_DISK_PORT_ESATA;
		if (g_maps.internal & bit)
			return VEXO_DISK_PORT_INTERNAL;
		if (g_maps.usb & bit)
			return VEXO_DISK_PORT_USB;
		if (g_maps.cache & bit)
			return VEXO_DISK_PORT_CACHE;
		return VEXO_DISK_PORT_OTHER;
	});
}
