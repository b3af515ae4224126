// What the disk functions share: names without "/dev/", the container bits of the port kinds,
// and the device names of the expansion units.
#pragma once

#include <string>
#include <vector>

namespace vexo::disk {

inline constexpr char kPlatformFile[] = "/etc.defaults/vexoinfo.conf";

// path without a leading "/dev/".
const char *strip_dev(const char *path);

// The container bit of a port kind, 0 for the kinds without one (none, boot, iSCSI).
int container_bit(int portKind);

// The device names ("sdia") in the "vexo_device_list" of every "host*" folder under
// "/sys/class/scsi_host/", in sorted host order; a host without the node or the key adds none.
// False when the folder cannot be read.
bool eunit_devices(std::vector<std::string> &names);

} // namespace vexo::disk
