// The search for a temporary folder with room, over the appliance's volumes and down to
// "/tmp", in a root whose mount table, volume table and free space the test lays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/inside.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backup {

namespace {

using testkit::Sandbox;

std::string find_space(Sandbox &sb, const std::string &mib)
{
	const auto r = sb.run({CONFBKP_PROBE, "space", mib});
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// Three volumes in number order with 50, 300 and 400 MiB free, and "/tmp" with 200.
void lay_volumes(Sandbox &sb)
{
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md3 /volume2 ext4 rw 0 0\n"
				     "/dev/md4 /volume3 btrfs rw 0 0\n");
	sb.file("/run/vexostorage/volumetab", "/dev/md4 /volume3 normal none loc-internal cnr-internal\n"
					      "/dev/md3 /volume2 normal none loc-internal cnr-internal\n"
					      "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	for (const char *d : {"/volume1", "/volume2", "/volume3", "/var/lib/vexoos"})
		sb.dir(d);
	sb.kemu("statfs /volume1 bsize=1048576 blocks=1000 bavail=50 dev=0x902\n"
		"statfs /volume2 bsize=1048576 blocks=1000 bavail=300 dev=0x903\n"
		"statfs /volume3 bsize=1048576 blocks=1000 bavail=400 dev=0x904\n"
		"statfs /tmp bsize=1048576 blocks=1000 bavail=200 dev=0x905\n");
}

TEST(FindAvailSpace, TakesTheFirstVolumeWithRoomWhoseTemporaryFolderServes)
{
	Sandbox sb;
	lay_volumes(sb);
	EXPECT_EQ(find_space(sb, "100"), "rc=0\n/volume2/@tmp\n");
	EXPECT_TRUE(sb.exists("/volume2/@tmp"));

	// The second volume's folder cannot be had: the search goes on to the third.
	sb.file("/var/lib/vexoos/faults", "VEXOShareTmpPathGet 2 0x3C00\n");
	EXPECT_EQ(find_space(sb, "100"), "rc=0\n/volume3/@tmp\n");
	EXPECT_EQ(testkit::count_logged(testkit::unlined(sb.syslog_records()),
					"file.cpp:N VEXOShareTmpPathGet() failed, szSharebinPath=[/volume2], "
					"vexoerr=[0x3C00 share_tmp_path_get.cpp:N]"),
		  1);
}

TEST(FindAvailSpace, FallsBackToTmpAndFailsWhenThatLacksTheRoomToo)
{
	Sandbox sb;
	lay_volumes(sb);
	EXPECT_EQ(find_space(sb, "399"), "rc=0\n/volume3/@tmp\n");
	EXPECT_EQ(find_space(sb, "400"), "rc=-1\n");
	EXPECT_TRUE(testkit::logged(sb.syslog_records(), "file.cpp", "/tmp has no enough space"));

	// Volumes of a kind the appliance does not support are not looked at.
	sb.file("/var/lib/vexoos/volume_locations", "4\n");
	EXPECT_EQ(find_space(sb, "199"), "rc=0\n/tmp\n");
	EXPECT_EQ(find_space(sb, "200"), "rc=-1\n");
}

} // namespace

} // namespace vexo::test::backup
