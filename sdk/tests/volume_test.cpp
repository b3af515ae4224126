// Volumes and file systems against a mount table, statfs facts and a volume table laid in a
// sandbox; the functions run inside it through the probe program.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::sdk {

namespace {

using testkit::Sandbox;

// Runs the probe program inside the sandbox from the folder cwd and returns what it printed. A
// function under test that fails still leaves the probe with status 0 and shows up as "rc=-1" in
// the output, so any other status means the probe itself broke.
std::string probe(Sandbox &sb, const std::vector<std::string> &args, const std::string &cwd = "/")
{
	std::vector<std::string> argv = {VOLUME_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	auto r = sb.run(argv, "", cwd);
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// Whether a syslog line "<file>:<line> <text>" was logged at priority (severity) prio.
bool logged(const Sandbox &sb, const std::string &file, const std::string &text, int prio = LOG_ERR)
{
	return testkit::logged(sb.syslog_records(), file, text, prio);
}

// Whether a message, its line numbers as N, was logged.
bool unlined_logged(const Sandbox &sb, const std::string &message)
{
	// Compares whole messages, so the expected text needs the file prefix and any bracketed error
	// code, with N for each line number.
	const auto all = testkit::unlined(sb.syslog_records());
	return std::find(all.begin(), all.end(), message) != all.end();
}

// Three internal volumes, a USB share, a cluster-storage volume and mounts the functions skip.
const char kMounts[] = "rootfs / rootfs rw 0 0\n"
		       "/dev/md0 / ext4 rw,relatime 0 0\n"
		       "/dev/md2 /volume1 ext4 rw,relatime,usrquota 0 0\n"
		       "/dev/md3 /volume2 btrfs ro,relatime 0 0\n"
		       "none /volume3 aufs rw 0 0\n"
		       "/dev/sdq1 /volumeUSB1/usbshare vfat rw,relatime 0 0\n"
		       "/dev/md4 /volume4 ext3 rw,corrupt 0 0\n"
		       "/dev/md5 /volume5 ext4 rw 0 0\n"
		       "/dev/md6 /volume6 xfs rw 0 0\n"
		       "host:/brick /volumeGluster1 fuse.glusterfs rw 0 0\n"
		       "/dev/md7 /volume1 ext4 rw,noatime 0 0\n";

// The block counts of /volume1 are large on purpose: 3000000000 blocks of 4096 bytes make
// 12288000000000, which no 32-bit product could hold. /volume5 is mounted but its statfs fails
// with EIO, and /volume3 has no facts here.
const char kStatfs[] = "statfs /volume1 bsize=4096 blocks=3000000000 bavail=1000000000 dev=0x901\n"
		       "statfs /volume2 type=btrfs bsize=1024 blocks=2048 bavail=1024 dev=0x902\n"
		       "statfs /volumeUSB1/usbshare type=vfat bsize=512 blocks=100 bavail=10 dev=0x811\n"
		       "statfs /volume4 type=ext3 bsize=4096 blocks=10 bavail=5 dev=0x904\n"
		       "statfs /volume6 type=xfs\n"
		       "statfs /volumeGluster1 type=fuse bsize=4096 blocks=8 bavail=4 dev=0x2a\n"
		       "fail statfs 1 EIO path=/volume5\n";

// Lays the mount table, the statfs facts and the folders that the larger tests share. /volumeX1
// gets a folder but no mount line, so it can only be known from a volume table and then counts as
// not mounted.
void lay_volumes(Sandbox &sb)
{
	sb.proc_file("/proc/mounts", kMounts);
	sb.kemu(kStatfs);
	for (const char *d : {"/volume1/share/dir", "/volume2", "/volume3", "/volume4", "/volume5", "/volume6",
			      "/volumeUSB1/usbshare/dir", "/volumeGluster1", "/volumeX1"})
		sb.dir(d);
	sb.file("/volume1/share/dir/file", "x");
}

TEST(FSInfo, RecordsFollowTheListAndSkipWhatIsNoKnownMount)
{
	Sandbox sb;
	lay_volumes(sb);
	// rc counts the records filled, here 5 of the 9 paths asked for, and each path keeps its place
	// in the output, "null" where it has no record. Sizes are blocks times block size: /volume2
	// has 1024 * 1024 = 1048576 bytes available. State 2 covers both the read-only /volume2 and
	// /volume4, whose options hold "corrupt".
	EXPECT_EQ(probe(sb, {"fsinfo", "/volume2", "/volume1", "/volume3", "/volumeUSB1/usbshare", "/volume4",
			     "/volume5", "/volume6", "/volume9", "/volumeGluster1"}),
		  "rc=5\n"
		  "/volume2 dev=/dev/md3 avail=1048576 total=2097152 state=2 type=3\n"
		  // the later of two lines for one mount point counts, once
		  "/volume1 dev=/dev/md7 avail=4096000000000 total=12288000000000 state=1 type=2\n"
		  "null\n"
		  "/volumeUSB1/usbshare dev=/dev/sdq1 avail=5120 total=51200 state=1 type=0\n"
		  "/volume4 dev=/dev/md4 avail=20480 total=40960 state=2 type=1\n"
		  "null\n"
		  "null\n"
		  "null\n"
		  "/volumeGluster1 dev=host:/brick avail=16384 total=32768 state=1 type=10\n");
	// A failing statfs costs only that one record and leaves a log line; the paths after it are
	// still answered.
	EXPECT_TRUE(logged(sb, "fs_info_get_all.cpp", "Failed to statfs /volume5"));

	EXPECT_EQ(probe(sb, {"fsinfo1", "/volume2"}), "rc=1\n/volume2 dev=/dev/md3 avail=1048576 total=2097152 state=2 type=3\n");
	// Only an exact mount point matches: a folder below /volume1 gives no record, and that is
	// rc=0, not an error.
	EXPECT_EQ(probe(sb, {"fsinfo1", "/volume1/share"}), "rc=0\nnull\n");
}

TEST(FSInfo, UnreadableMountTableFails)
{
	Sandbox sb;
	sb.proc_file("/proc/mounts", "");
	::unlink(sb.host("/proc/mounts").c_str());
	// The link points at nothing, so opening the table fails with ENOENT. That must be told apart
	// from a table that opens but lists no mounts.
	sb.symlink("/proc/.real/none", "/proc/mounts");
	EXPECT_EQ(probe(sb, {"fsinfo", "/volume1"}), "rc=-1 err=0x0900\n");
	EXPECT_TRUE(logged(sb, "fs_info_get_all.cpp", "Failed to open /proc/mounts, errno=No such file or directory"));
	EXPECT_EQ(probe(sb, {"inmount", "/volume1"}), "rc=-1 err=0x0900\n");
}

TEST(FSType, TypesByMagicAndByMountTable)
{
	Sandbox sb;
	// Only file systems whose statfs magic is ambiguous are listed: ext3 and ext4 share one magic,
	// and so do all FUSE mounts. The types left out of this table must be told by magic alone.
	sb.proc_file("/proc/mounts", "/dev/md1 /v/ext4 ext4 rw 0 0\n"
				     "/dev/md2 /v/ext3 ext3 rw 0 0\n"
				     "/dev/sdb1 /v/ntfs3g fuseblk rw 0 0\n"
				     "gluster:/b /v/gluster fuse.glusterfs rw 0 0\n"
				     "gvfsd-fuse /v/gvfs fuse.gvfsd-fuse rw 0 0\n");
	std::string kemu;
	// Each mount gets its own device number, since a change of device is what ends the walk up
	// from the file at the mount point.
	int dev = 0x10;
	// Each row holds the folder under /v, the type statfs reports and the code expected. Three
	// rows report "fuse" and differ only by the mount table: fuseblk gives 5, fuse.glusterfs 10
	// and fuse.gvfsd-fuse 12. Two types may share a code, as nfs and tmpfs do with ext3, and xfs
	// gives -1 like an unknown magic.
	const struct {
		const char *name, *type;
		int code;
	} kCases[] = {{"ext4", "ext4", 2},       {"ext3", "ext3", 1},          {"ntfs3g", "fuse", 5},
		      {"gluster", "fuse", 10},   {"gvfs", "fuse", 12},         {"vfat", "vfat", 0},
		      {"btrfs", "btrfs", 3},     {"zfs", "zfs", 4},            {"ntfs", "ntfs", 5},
		      {"cifs", "cifs", 6},       {"hfsplus", "hfsplus", 7},    {"iso", "iso9660", 8},
		      {"udf", "udf", 9},         {"ubifs", "ubifs", 11},       {"nfs", "nfs", 1},
		      {"tmpfs", "tmpfs", 1},     {"xfs", "xfs", -1},           {"unknown", "0x1234", -1}};
	for (auto &c : kCases) {
		sb.dir(std::string("/v/") + c.name + "/sub/dir").file(std::string("/v/") + c.name + "/sub/dir/f", "");
		kemu += std::string("statfs /v/") + c.name + " type=" + c.type + " dev=" + std::to_string(dev++) + "\n";
	}
	sb.kemu(kemu);
	for (auto &c : kCases) {
		SCOPED_TRACE(c.name);
		// From a file deep inside: the mount point is found by walking up while the device stays.
		EXPECT_EQ(probe(sb, {"fstype", std::string("/v/") + c.name + "/sub/dir/f"}), "rc=" + std::to_string(c.code) + "\n");
	}
	// A relative path, and the current folder for a path that does not exist or none.
	EXPECT_EQ(probe(sb, {"fstype", "sub/dir", "/v/ext3"}), "rc=1\n");
	// The missing path is replaced by the working folder, which lies on the btrfs mount, hence 3.
	// With the default folder "/" the same path ends in -1 below.
	EXPECT_EQ(probe(sb, {"fstype", "/v/missing", "/v/btrfs/sub"}), "rc=3\n");
	EXPECT_EQ(probe(sb, {"fstype", "-", "/v/ext4/sub"}), "rc=2\n");
	EXPECT_EQ(probe(sb, {"fstype", "/v/missing"}), "rc=-1\n");
}

TEST(FSType, ExtMountOutsideTheMountTableIsUnknown)
{
	Sandbox sb;
	// The table lacks /volume2, and the ext magic cannot tell ext3 from ext4, so the answer has to
	// be -1 rather than a guess. The log names the mount point reached by the walk, not the path
	// asked for.
	sb.proc_file("/proc/mounts", "/dev/md1 /volume1 ext4 rw 0 0\n");
	sb.dir("/volume2/share");
	sb.kemu("statfs /volume2 type=ext4 dev=0x902\n");
	EXPECT_EQ(probe(sb, {"fstype", "/volume2/share"}), "rc=-1\n");
	EXPECT_TRUE(logged(sb, "get_fs_type.cpp", "Could not find mnt type [/volume2]"));

	// No path, and the current folder cannot be asked either.
	sb.kemu("fail statfs 1 EIO path=/volume2\n");
	EXPECT_EQ(probe(sb, {"fstype", "-", "/volume2/share"}), "rc=-1\n");
	EXPECT_TRUE(unlined_logged(sb, "VEXOGetFSType(N) statfs failed"));
}

TEST(FSAvailSize, AvailableBlocksTimesBlockSize)
{
	Sandbox sb;
	sb.dir("/volume1/share");
	// bfree and bavail differ so that the result shows which one is used: 3000000000 * 4096 =
	// 12288000000000, where bfree would give 14336000000000.
	sb.kemu("statfs /volume1 bsize=4096 blocks=4000000000 bfree=3500000000 bavail=3000000000\n");
	EXPECT_EQ(probe(sb, {"avail", "/volume1/share"}), "12288000000000\n");
	// A path that cannot be examined reads as no space at all.
	EXPECT_EQ(probe(sb, {"avail", "/volume1/missing"}), "0\n");
}

TEST(FSMountTable, PathEnumAndMountPointQueries)
{
	Sandbox sb;
	sb.proc_file("/proc/mounts", kMounts);
	sb.dir("/volume1/share");
	// Without a filter the mount points come in table order with repeats kept, so "/" and /volume1
	// appear twice. Only the aufs mount /volume3 is left out.
	EXPECT_EQ(probe(sb, {"pathenum"}),
		  "rc=0\n/\n/\n/volume1\n/volume2\n/volumeUSB1/usbshare\n/volume4\n/volume5\n/volume6\n/volumeGluster1\n/volume1\n");
	// The first argument is a plain text prefix, so "/volume" also takes in /volumeUSB1 and
	// /volumeGluster1. The second selects by access: 2 leaves the read-only mount, 1 the
	// read-write ones, and 3 admits the read-write USB share as well.
	EXPECT_EQ(probe(sb, {"pathenum", "/volume", "2"}), "rc=0\n/volume2\n");
	EXPECT_EQ(probe(sb, {"pathenum", "/volume", "1"}),
		  "rc=0\n/volume1\n/volumeUSB1/usbshare\n/volume4\n/volume5\n/volume6\n/volumeGluster1\n/volume1\n");
	EXPECT_EQ(probe(sb, {"pathenum", "/volumeUSB", "3"}), "rc=0\n/volumeUSB1/usbshare\n");

	// A trailing slash is accepted. 14 means that the path is no mount point, as for a folder
	// inside /volume1, while 15 means a mount was found but its type has no code here. That
	// includes fuse.glusterfs, although the lookup by path gives it 10.
	const struct {
		const char *path;
		int result;
	} kCases[] = {{"/volume1/", 2}, {"/volume2", 3},  {"/volume4", 1},  {"/volumeUSB1/usbshare", 0},
		      {"/", 2},         {"/volume3", 15}, {"/volume6", 15}, {"/volumeGluster1", 15},
		      {"/volume9", 14}, {"/volume1/share", 14}};
	for (auto &c : kCases)
		EXPECT_EQ(probe(sb, {"inmount", c.path}), "rc=" + std::to_string(c.result) + "\n") << c.path;
	// A relative name is resolved against the working folder: "volume1" from "/" is a mount point,
	// while "share" from /volume1 is an ordinary folder.
	EXPECT_EQ(probe(sb, {"ismnt", "volume1"}), "rc=1\n");
	EXPECT_EQ(probe(sb, {"ismnt", "share", "/volume1"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"ismnt", "/volumeGluster1"}), "rc=1\n");
}

// The columns are device, mount point, status, task, location and container. Two rows are bad in
// different ways, one by its column count and one by its location word. The last row mixes two
// spaces and a tab, so columns must be split at runs of blanks.
const char kVolumeTable[] =
	"/dev/md2 /volume1 normal none loc-internal cnr-internal\n"
	"/dev/md9 /volumeX1 normal building loc-eunit cnr-eunit\n"
	"/dev/md3 /volume2 crashed none loc-internal cnr-cross\n"
	"too few columns\n"
	"/dev/sdq1 /volumeUSB1 normal none loc-usb cnr-usb\n"
	"/dev/md8 /volume8 normal none loc-cloud cnr-internal\n"
	"/dev/md4  /volume4\tnormal none loc-internal cnr-internal\n";

TEST(VolumeTable, RowsComeNewestFirstAndBadRowsAreSkipped)
{
	Sandbox sb;
	sb.file("/run/vexostorage/volumetab", kVolumeTable);
	// The last row of the table comes out first. The call succeeds with rc=0 although the skipped
	// rows leave 0xF100 in the error state, so a caller has to judge by rc and not by the error.
	EXPECT_EQ(probe(sb, {"voltab"}),
		  "rc=0\nerr=0xF100\n"
		  "/dev/md4 /volume4 status=1 task=1 cnr=2 loc=1\n"
		  "/dev/sdq1 /volumeUSB1 status=1 task=1 cnr=8 loc=4\n"
		  "/dev/md3 /volume2 status=2 task=1 cnr=1 loc=1\n"
		  "/dev/md9 /volumeX1 status=1 task=2 cnr=4 loc=2\n"
		  "/dev/md2 /volume1 status=1 task=1 cnr=2 loc=1\n");
	EXPECT_TRUE(logged(sb, "volume_table_enum.cpp", "Wrong volume table row format [too few columns]", LOG_DEBUG));
	// A bad word is logged twice, once for the column and once for the whole row, where the blanks
	// are kept as written.
	EXPECT_TRUE(logged(sb, "volume_table_enum.cpp", "Invalid location [loc-cloud] in volumetab column", LOG_DEBUG));
	EXPECT_TRUE(logged(sb, "volume_table_enum.cpp",
			   "Fail to parse volume table column from [/dev/md8 /volume8 normal none loc-cloud cnr-internal]",
			   LOG_DEBUG));

	// Without a volume table, listing its rows succeeds with nothing, while listing the volumes
	// fails. Neither writes to the log.
	Sandbox empty;
	EXPECT_EQ(probe(empty, {"voltab"}), "rc=0\nerr=0x0000\n");
	EXPECT_EQ(probe(empty, {"volenum"}), "rc=-1\n");
	EXPECT_TRUE(empty.syslog().empty());
}

TEST(MountVolInfo, EnumListsInternalAndExpansionVolumesByNumber)
{
	Sandbox sb;
	lay_volumes(sb);
	sb.file("/run/vexostorage/volumetab", kVolumeTable);
	// Equal numbers keep the table's list order: /volumeX1 comes before /volume1.
	const std::string all = "rc=0\n"
				"vol=1 loc=2 cnr=4 type=-1 dev=/dev/md9 mounted=0 mnt=/volumeX1 avail=0 total=0 writable=0\n"
				"vol=1 loc=1 cnr=2 type=2 dev=/dev/md2 mounted=1 mnt=/volume1 avail=4096000000000 "
				"total=12288000000000 writable=1\n"
				"vol=2 loc=1 cnr=1 type=3 dev=/dev/md3 mounted=1 mnt=/volume2 avail=1048576 total=2097152 writable=0\n"
				"vol=4 loc=1 cnr=2 type=1 dev=/dev/md4 mounted=1 mnt=/volume4 avail=20480 total=40960 writable=0\n";
	// Rows come from the volume table and are completed from the mount table and statfs: /volume1
	// keeps /dev/md2 from its row, although the later mount line says /dev/md7. The USB row is
	// left out by its location, and /volume5 and /volume6 are absent because they have no row.
	// Both the read-only and the corrupt volume have writable=0.
	EXPECT_EQ(probe(sb, {"volenum"}), all);
	// "first" takes the head of the list before it is ordered by number. Newest first, that is
	// /volume4, the last row of the table, and not volume 1.
	EXPECT_EQ(probe(sb, {"volenum", "first"}),
		  "rc=0\nvol=4 loc=1 cnr=2 type=1 dev=/dev/md4 mounted=1 mnt=/volume4 avail=20480 total=40960 writable=0\n");

	// On a storage node of a storage cluster, brick volumes are left out unless asked for.
	sb.file("/etc/vexoinfo.conf", "join_kyr_cms=\"yes\"\n");
	sb.file("/var/packages/Braidvault/etc/vexogluster.conf", "role=\"1\"\ngluster_id=\"c1\"\n");
	sb.dir("/volume1/@brick");
	std::string without = all;
	// Cuts the row of /volume1 out of the full listing. "vol=1 loc=1" cannot hit the row of
	// /volumeX1, which has loc=2.
	without.erase(without.find("vol=1 loc=1"), without.find("vol=2") - without.find("vol=1 loc=1"));
	EXPECT_EQ(probe(sb, {"volenum"}), without);
	EXPECT_EQ(probe(sb, {"volenum", "all", "1"}), all);
}

TEST(MountVolInfo, GetFindsTheVolumeOfAPath)
{
	Sandbox sb;
	lay_volumes(sb);
	sb.file("/run/vexostorage/volumetab", kVolumeTable);
	// Adds a disk mounted directly at /volumeUSB2, in contrast to /volumeUSB1, where only the
	// share below it is mounted.
	sb.proc_file("/proc/mounts", std::string(kMounts) + "/dev/sdr1 /volumeUSB2 ntfs rw 0 0\n");
	sb.kemu(std::string(kStatfs) + "statfs /volumeUSB2 type=ntfs bsize=4096 blocks=2 bavail=1\n");
	sb.dir("/volumeUSB2/usbshare1");
	// The volume is found by the path's name, so the rest of the path need not exist. /volumeX1
	// succeeds with mounted=0 because the volume table knows it, and /volumeGluster1 is served
	// from the mount table alone. 0x0600 answers a volume name with no volume behind it, 0x0D00 a
	// path that is relative or names no volume.
	const struct {
		const char *path, *out;
	} kCases[] = {
		{"/volume2/share/dir",
		 "rc=0\nvol=2 loc=1 cnr=1 type=3 dev=/dev/md3 mounted=1 mnt=/volume2 avail=1048576 total=2097152 writable=0\n"},
		{"/volumeX1", "rc=0\nvol=1 loc=2 cnr=4 type=-1 dev=/dev/md9 mounted=0 mnt=/volumeX1 avail=0 total=0 writable=0\n"},
		{"/volumeUSB1/usbshare/dir",
		 "rc=0\nvol=1 loc=4 cnr=8 type=0 dev=/dev/sdq1 mounted=1 mnt=/volumeUSB1/usbshare avail=5120 total=51200 writable=1\n"},
		// no share in the path, or a share that is no mount: the disk's own folder
		{"/volumeUSB2", "rc=0\nvol=2 loc=4 cnr=8 type=5 dev=/dev/sdr1 mounted=1 mnt=/volumeUSB2 avail=4096 total=8192 writable=1\n"},
		{"/volumeUSB2/usbshare1/x",
		 "rc=0\nvol=2 loc=4 cnr=8 type=5 dev=/dev/sdr1 mounted=1 mnt=/volumeUSB2 avail=4096 total=8192 writable=1\n"},
		{"/volumeGluster1/x", "rc=0\nvol=1 loc=64 cnr=8 type=10 dev=host:/brick mounted=1 mnt=/volumeGluster1 avail=16384 "
				      "total=32768 writable=1\n"},
		{"/volumeUSB1", "rc=-1 err=0x0600\nwritable=0\n"},
		{"/volume9/share", "rc=-1 err=0x0600\nwritable=-1515870811\n"},
		{"volume1", "rc=-1 err=0x0D00\nwritable=-1515870811\n"},
		{"/tmp", "rc=-1 err=0x0D00\nwritable=-1515870811\n"},
	};
	for (auto &c : kCases)
		EXPECT_EQ(probe(sb, {"volget", c.path}), c.out) << c.path;
}

TEST(MountVolInfo, BricksOnlyOnJoinedStorageNodes)
{
	Sandbox sb;
	// The USB share has the same @brick folder as /volume1 but must never count. On /volumeX1 the
	// entry is a plain file.
	sb.dir("/volume1/@brick").file("/volumeX1/@brick", "").dir("/volumeUSB1/usbshare/@brick");
	sb.file("/var/packages/Braidvault/etc/vexogluster.conf", "role=\"3\"\ngluster_id=\"c1\"\n");
	EXPECT_EQ(probe(sb, {"brick", "/volume1"}), "rc=0\n"); // not joined
	sb.file("/etc/vexoinfo.conf", "join_kyr_cms=\"yes\"\n");
	EXPECT_EQ(probe(sb, {"brick", "/volume1/share"}), "rc=1\n");
	EXPECT_EQ(probe(sb, {"brick", "/volume2"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"brick", "/volumeUSB1/usbshare"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"brick", "/volumeX1"}), "rc=0\n");
	// This setting alone turns the answer for /volumeX1 from 0 to 1. Its @brick is still a plain
	// file, so the presence of the name is enough.
	sb.file("/etc.defaults/vexoinfo.conf", "support_dual_head=\"yes\"\n");
	EXPECT_EQ(probe(sb, {"brick", "/volumeX1"}), "rc=1\n");
	EXPECT_EQ(probe(sb, {"brick", "/tmp"}), "rc=-1\n");
	// Role 2 is no storage node, so even /volume1 with its @brick gives 0; roles 1 and 3 do count.
	sb.file("/var/packages/Braidvault/etc/vexogluster.conf", "role=\"2\"\ngluster_id=\"c1\"\n");
	EXPECT_EQ(probe(sb, {"brick", "/volume1"}), "rc=0\n");
}

TEST(HomeMounts, UnmountsIsoAndRemoteMountsUnderTheHomesAsked)
{
	Sandbox sb;
	sb.symlink("/volume1/homes", "/var/services/homes").symlink("/volume2/@dirhomes", "/var/services/dirhomes");
	// The vfat mount under alice has to stay because of its type, and /volume1/homesX has to stay
	// because it only shares the first letters of the homes folder. The mount under /volume2
	// matters once dirhomes is in use.
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n"
				     "//srv/a /volume1/homes/alice/net cifs rw 0 0\n"
				     "/dev/loop0 /volume1/homes/alice/iso iso9660 ro 0 0\n"
				     "/dev/sdq1 /volume1/homes/alice/usb vfat rw 0 0\n"
				     "//srv/b /volume1/homes/@DH-DOM/1/bob/net cifs rw 0 0\n"
				     "/dev/loop1 /volume1/homes/@LH-LDAP/1/carol/dvd udf ro 0 0\n"
				     "//srv/c /volume1/homesX/dave/net cifs rw 0 0\n"
				     "//srv/d /volume2/@dirhomes/@DH-DOM/1/erin/net cifs rw 0 0\n");
	auto &vexomount = sb.fake("/usr/vexo/bin/vexomount");
	vexomount.reply(0);
	// Collects the mount points handed to the tool. The calls add up over all probe runs of the
	// test, so later checks look at the total and at the newest entries.
	auto unmounted = [&] {
		std::vector<std::string> mps;
		for (auto &c : vexomount.calls()) {
			EXPECT_EQ(c.argv.size(), 3u);
			EXPECT_EQ(c.argv[1], "--remove");
			mps.push_back(c.argv.back());
		}
		return mps;
	};

	EXPECT_EQ(probe(sb, {"unmount", "0x1", "0x1a0"}), "rc=0\n");
	EXPECT_EQ(unmounted(), (std::vector<std::string>{"/volume1/homes/alice/net", "/volume1/homes/alice/iso"}));
	// 0xa joins 0x2 for domain homes and 0x8 for LDAP homes. Two more calls bring the total to
	// four, and alice's mounts are not asked for again.
	EXPECT_EQ(probe(sb, {"unmount", "0xa", "0x1a0"}), "rc=0\n");
	EXPECT_EQ(unmounted().size(), 4u);
	EXPECT_EQ(unmounted()[2], "/volume1/homes/@DH-DOM/1/bob/net");
	EXPECT_EQ(unmounted()[3], "/volume1/homes/@LH-LDAP/1/carol/dvd");
	// Nothing asked for: nothing run.
	EXPECT_EQ(probe(sb, {"unmount", "0x4", "0x1a0"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"unmount", "0x1", "0x2"}), "rc=0\n");
	EXPECT_EQ(unmounted().size(), 4u);

	// With a remote home share the homes of domain and LDAP accounts are under dirhomes.
	sb.file("/etc/vexoinfo.conf", "remote_userhome=\"homes2\"\n");
	EXPECT_EQ(probe(sb, {"unmount", "0x2", "0x20"}), "rc=0\n");
	EXPECT_EQ(unmounted().back(), "/volume2/@dirhomes/@DH-DOM/1/erin/net");

	// From here the tool exits with 1, which has to surface as rc=-1 with an error code and not be
	// passed over.
	vexomount.reply(1);
	EXPECT_EQ(probe(sb, {"unmount", "0x2", "0x20"}), "rc=-1 err=0x2A00\n");
	EXPECT_TRUE(unlined_logged(sb, "fs_iso_remote_unmount_home_mp.cpp:N Fail to umount /volume2/@dirhomes/@DH-DOM/1/erin/net"
				       "[0x2A00 fs_iso_remote_unmount_home_mp.cpp:N]"));

	sb.file("/etc/vexoinfo.conf", "");
	::unlink(sb.host("/var/services/homes").c_str());
	// With the link gone the homes folder cannot be resolved, so the call fails before it looks
	// for mounts.
	EXPECT_EQ(probe(sb, {"unmount", "0x1", "0x20"}), "rc=-1 err=0x0A00\n");
	EXPECT_TRUE(logged(sb, "fs_iso_remote_unmount_home_mp.cpp",
			   "Fail to read the symbolic link '/var/services/homes' (No such file or directory)"));
}

} // namespace

} // namespace vexo::test::sdk
