// What the backup module relies on when the system's tables say it: file-system codes from the
// mount table and the file-system facts, and the ports in use from the socket tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

std::string probe(Sandbox &sb, const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {BOUND_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	const auto r = sb.run(argv);
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// The codes the module tells volumes apart by; ext and FUSE types by their mount table entry.
TEST(BoundFixtures, FileSystemCodesFromTheMountTable)
{
	Sandbox sb;
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md3 /volume3 ext3 rw 0 0\n"
				     "gfs:/v /volumeGluster1 fuse.glusterfs rw 0 0\n");
	std::string kemu;
	const struct {
		const char *path, *type;
		int code;
	} rows[] = {{"/volume1", "ext4", 2},           {"/volume2", "btrfs", 3},  {"/volume3", "ext3", 1},
		    {"/volumeGluster1", "fuse", 10},   {"/volumeUSB1", "vfat", 0}, {"/volume4", "xfs", -1},
		    {"/volume5", "ext4", -1}}; // not in the mount table
	int dev = 0x901;
	for (const auto &r : rows) {
		sb.dir(std::string(r.path) + "/share");
		kemu += std::string("statfs ") + r.path + " type=" + r.type + " dev=" + std::to_string(dev++) + "\n";
	}
	sb.kemu(kemu);
	for (const auto &r : rows)
		EXPECT_EQ(probe(sb, {"fstype", std::string(r.path) + "/share"}), std::to_string(r.code) + "\n") << r.path;
	EXPECT_EQ(probe(sb, {"fstype", "/volume9/missing"}), "-1\n");
}

// Local ports of the TCP tables for kind 1, of the UDP tables otherwise, each once, in range.
TEST(BoundFixtures, PortsInUseFromTheSocketTables)
{
	Sandbox sb;
	const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
	sb.proc_file("/proc/net/tcp", head + "   0: 0100007F:01BD 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0\n"
					     "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0\n"
					     "   2: 0100007F:01BD 0100007F:C000 01 00000000:00000000 00:00000000 00000000 0\n");
	sb.proc_file("/proc/net/tcp6", head + "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A "
					      "00000000:00000000 00:00000000 00000000 0\n");
	sb.proc_file("/proc/net/udp", head + "   0: 00000000:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000 0\n");
	sb.proc_file("/proc/net/udp6", head);
	EXPECT_EQ(probe(sb, {"ports", "1", "65535", "1"}), "rc=0 445 22 8080\n");
	EXPECT_EQ(probe(sb, {"ports", "100", "1000", "1"}), "rc=0 445\n");
	EXPECT_EQ(probe(sb, {"ports", "1", "65535", "0"}), "rc=0 53\n");
}

} // namespace

} // namespace vexo::test::backupapi
