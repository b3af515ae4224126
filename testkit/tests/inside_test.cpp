// Runs inside a sandbox: the fixed paths are the root's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

#include "testkit/kemu.hpp"
#include "vexo/vendor_syscall.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

TEST(InsideSandbox, OwnsTheSystemPaths)
{
	testkit::write_file("/etc/vexoinfo.conf", "a=\"b\"\n");
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf"), "a=\"b\"\n");
	EXPECT_EQ(::getuid(), 0u);
	EXPECT_EQ(::getpid(), 2); // the sandbox's own pid namespace
}

TEST(InsideSandbox, EmulationIsConfiguredFromInside)
{
	// Only the first open of this path fails. The same call repeated then succeeds and creates the
	// file, which shows that the rule is used up after its one hit.
	testkit::kemu_configure("fail open 1 EACCES path=/etc/blocked\n");
	errno = 0;
	int failed = ::open("/etc/blocked", O_RDONLY | O_CREAT, 0644);
	// Saved at once, because the expectation that follows could change errno.
	int err = errno;
	EXPECT_EQ(failed, -1);
	EXPECT_EQ(err, EACCES);
	int fd = ::open("/etc/blocked", O_RDONLY | O_CREAT, 0644);
	EXPECT_GE(fd, 0);
	::close(fd);
	testkit::kemu_configure("");
}

TEST(InsideSandbox, BlockDeviceSizeOfAFixtureDisk)
{
	// The file stays empty, so the size can only come from the configuration.
	testkit::write_file("/tmp/md0", "");
	testkit::kemu_configure("disk /tmp/md0 size=1048576000\n");
	int fd = ::open("/tmp/md0", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	uint64_t bytes = 0;
	unsigned long sectors = 0;
	EXPECT_EQ(::ioctl(fd, BLKGETSIZE64, &bytes), 0);
	EXPECT_EQ(bytes, 1048576000u);
	// BLKGETSIZE counts sectors of 512 bytes: 1048576000 / 512 = 2048000. It fills an unsigned
	// long, whereas BLKGETSIZE64 fills a 64-bit byte count.
	EXPECT_EQ(::ioctl(fd, BLKGETSIZE, &sectors), 0);
	EXPECT_EQ(sectors, 2048000u);
	::close(fd);
	testkit::kemu_configure("");
}

} // namespace

namespace {

TEST(InsideSandbox, VendorCallsNeverReachTheHostKernel)
{
	// Unconfigured and unemulated: ENOSYS, as a kernel without the call would answer.
	errno = 0;
	EXPECT_EQ(vexo::vendor_syscall(vexo::kSysMtdDriverBuffer, 1), -1);
	EXPECT_EQ(errno, ENOSYS);
	// Each line gives a call number, its result and, for a failure, the errno. 405 answers
	// kSysMtdDriverBuffer with -1 and ENOMEM, 413 answers kSysAclSupport with 1.
	testkit::kemu_configure("vendor 405 -1 ENOMEM\nvendor 413 1\n");
	errno = 0;
	EXPECT_EQ(vexo::vendor_syscall(vexo::kSysMtdDriverBuffer, 1), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(vexo::vendor_syscall(vexo::kSysAclSupport, 0, 1), 1);
	testkit::kemu_configure("");
}

} // namespace

namespace {

TEST(InsideSandbox, ABadConfigurationIsRefusedBeforeItIsWritten)
{
	// A valid configuration goes in first, so the check after the throw can tell an untouched file
	// from one that was emptied or overwritten.
	testkit::kemu_configure("trace open\n");
	EXPECT_THROW(testkit::kemu_configure("fail open 1 EFOO\n"), std::invalid_argument);
	EXPECT_EQ(testkit::read_file("/.testkit/kemu.conf"), "trace open\n");
	// The emptied configuration keeps the trace rule from carrying over into whatever runs next in
	// this sandbox.
	testkit::kemu_configure("");
}

} // namespace

} // namespace vexo::test::kit
