/*
 * Picks the function that sends SMART commands to a disk, by how the disk is attached. USB disks
 * get the SAT transport, disks on the Marvell driver its vendor block, and the rest the plain ATA
 * request. The disk itself is not opened; the answer comes from the container query and sysfs.
 */
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <memory>
#include <string>

#include "smart_internal.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

namespace {

// Frees only what glob allocated, because the glob_t itself lives on the stack.
struct GlobFree {
	void operator()(glob_t *g) const { ::globfree(g); }
};

// Whether the disk's SCSI host is driven by the SoC's Marvell SATA driver ("mvSata").
bool on_marvell_host(const char *device)
{
	// "/dev/sda" gives "sda"; a name without a slash is used whole.
	const char *slash = std::strrchr(device, '/');
	const char *name = slash ? slash + 1 : device;
	char pattern[512];
	// "device" is a symlink, so the two ".." climb from the SCSI device it points to up to its
	// host directory.
	std::snprintf(pattern, sizeof pattern, "/sys/block/%s/device/../../scsi_host/host*/proc_name", name);
	glob_t found = {};
	if (::glob(pattern, 0, nullptr, &found) != 0) {
		::globfree(&found);
		VLOG_ERR("Can't get sata chip name from pattern %s", pattern);
		return false;
	}
	std::unique_ptr<glob_t, GlobFree> owner(&found);
	for (size_t i = 0; i < found.gl_pathc; i++) {
		vexo::UniqueFile f(std::fopen(found.gl_pathv[i], "re"));
		if (!f) {
			VLOG_ERR("can't open %s", found.gl_pathv[i]);
			continue;
		}
		char line[64];
		// fgets keeps the newline, so the comparison includes it.
		if (std::fgets(line, sizeof line, f.get()) && std::strcmp(line, "mvSata\n") == 0)
			return true;
	}
	return false;
}

} // namespace

extern "C" SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *device)
{
	if (!device)
		return vexo::smart::ata_command;
	int container = 0;
	// USB is settled before sysfs is searched; a failed query falls through to the other
	// transports.
	if (VEXODiskContainerGet(device, &container) == 0 && container == VEXO_DISK_CONTAINER_USB)
		return vexo::smart::sat_command;
	if (on_marvell_host(device))
		return vexo::smart::marvell_command;
	return vexo::smart::ata_command;
}
