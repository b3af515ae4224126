// The release's zone folder in an appliance root: copies of Debian's zone files for Tokyo and
// UTC below "/usr/share/zoneinfo/Timezone/" with their short forms, and the folder of the clock
// file, so that the zone can be set again.
#pragma once

#include <string>

#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::updater {

inline void lay_zones(testkit::Sandbox &sb)
{
	sb.file("/.zoneinfo/Timezone/tzlist", "Tokyo=\"JST-9\"\nUTC=\"UTC0\"\n");
	sb.file("/.zoneinfo/Timezone/Tokyo", testkit::read_file("/usr/share/zoneinfo/Asia/Tokyo"));
	sb.file("/.zoneinfo/Timezone/UTC", testkit::read_file("/usr/share/zoneinfo/Etc/UTC"));
	sb.share(sb.host("/.zoneinfo"), "/usr/share/zoneinfo");
	sb.dir("/etc/sysconfig");
}

} // namespace vexo::test::updater
