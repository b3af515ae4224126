// The emulated file-system facts of mount points, inside a sandbox.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

TEST(FsFacts, StatfsStatvfsAndDevicesFollowTheLongestMountPoint)
{
	::mkdir("/volume1", 0755);
	::mkdir("/volume1/inner", 0755);
	::mkdir("/volume1/inner/d", 0755);
	testkit::write_file("/volume1/f", "x");
	::symlink("/volume1/inner/d", "/volume1/link");
	struct stat host;
	// Taken before any facts are configured, as the reference for a path that leaves the mount
	// point.
	ASSERT_EQ(::stat("/", &host), 0);
	// 5000000000 blocks do not fit in 32 bits (the limit is 4294967295), so a truncated count
	// would show. The second mount point lies inside the first, which makes the longest match
	// matter.
	testkit::kemu_configure("statfs /volume1 type=btrfs bsize=4096 blocks=5000000000 bfree=300 bavail=200 dev=0x901\n"
				"statfs /volume1/inner type=vfat bsize=512 dev=0x902\n");

	struct statfs fs;
	ASSERT_EQ(::statfs("/volume1/f", &fs), 0);
	EXPECT_EQ(static_cast<unsigned long>(fs.f_type), 0x9123683EUL);
	EXPECT_EQ(fs.f_bsize, 4096);
	EXPECT_EQ(fs.f_blocks, 5000000000ULL);
	EXPECT_EQ(fs.f_bfree, 300u);
	EXPECT_EQ(fs.f_bavail, 200u);
	int fd = ::open("/volume1/inner/d", O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	// A descriptor carries no path argument, yet it must still be matched to /volume1/inner and
	// not to /volume1.
	ASSERT_EQ(::fstatfs(fd, &fs), 0);
	EXPECT_EQ(fs.f_type, 0x4D44);
	EXPECT_EQ(fs.f_bsize, 512);

	struct statvfs vfs;
	ASSERT_EQ(::statvfs("/volume1/", &vfs), 0);
	EXPECT_EQ(vfs.f_frsize, 4096u);
	EXPECT_EQ(vfs.f_bavail, 200u);
	ASSERT_EQ(::fstatvfs(fd, &vfs), 0);
	EXPECT_EQ(vfs.f_bsize, 512u);

	struct stat st;
	ASSERT_EQ(::stat("/volume1/f", &st), 0);
	EXPECT_EQ(st.st_dev, 0x901u);
	ASSERT_EQ(::fstat(fd, &st), 0);
	EXPECT_EQ(st.st_dev, 0x902u);
	ASSERT_EQ(::stat("/volume1/link", &st), 0); // the target's file system
	EXPECT_EQ(st.st_dev, 0x902u);
	ASSERT_EQ(::lstat("/volume1/link", &st), 0); // the link's own
	EXPECT_EQ(st.st_dev, 0x901u);
	// The path begins with /volume1/inner but resolves to /volume1, so comparing the text alone
	// would wrongly give 0x902.
	ASSERT_EQ(::fstatat(AT_FDCWD, "/volume1/inner/..", &st, 0), 0);
	EXPECT_EQ(st.st_dev, 0x901u);
	// This resolves to the root, outside both mount points, so the host's device number must come
	// through.
	ASSERT_EQ(::stat("/volume1/..", &st), 0);
	EXPECT_EQ(st.st_dev, host.st_dev);
	::close(fd);

	// A path under a mount point must still exist to get its facts.
	EXPECT_EQ(::statfs("/volume1/missing", &fs), -1);
	EXPECT_EQ(errno, ENOENT);
	// statfs and statvfs share one count: the statfs below is call 1 and passes, the statvfs is
	// call 2 and gets ENOSPC.
	testkit::kemu_configure("statfs /volume1 bsize=1024\nfail statfs 2 ENOSPC path=/volume1\n");
	EXPECT_EQ(::statfs("/volume1", &fs), 0);
	EXPECT_EQ(fs.f_bsize, 1024);
	EXPECT_EQ(::statvfs("/volume1", &vfs), -1);
	EXPECT_EQ(errno, ENOSPC);
	testkit::kemu_configure("");
}

} // namespace

} // namespace vexo::test::kit
