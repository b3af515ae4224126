// The kernel emulation's devices, from inside a sandbox: MTD flash, mounts of emulated devices,
// kernel counter files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

using testkit::read_file;
using testkit::write_file;

constexpr unsigned long kResize = 0x40084D16;
constexpr unsigned long kFisEntry = 0x401C4D17;
constexpr uint32_t kBlock = 4096;

// The errno of a request, 0 on success.
int request(int fd, unsigned long req, void *arg)
{
	errno = 0;
	return ::ioctl(fd, req, arg) == 0 ? 0 : errno;
}

int erase(int fd, uint32_t start, uint32_t len)
{
	erase_info_user e{start, len};
	return request(fd, MEMERASE, &e);
}

ssize_t pwrite_err(int fd, const std::string &data, off_t off, int &err)
{
	errno = 0;
	ssize_t n = ::pwrite(fd, data.data(), data.size(), off);
	err = errno;
	return n;
}

// Flash content in short: runs of equal bytes, "ff*4096 00*12288".
std::string runs(const std::string &data)
{
	std::string out;
	for (size_t i = 0; i < data.size();) {
		size_t j = i;
		while (j < data.size() && data[j] == data[i])
			j++;
		char b[32];
		std::snprintf(b, sizeof b, "%s%02x*%zu", out.empty() ? "" : " ", static_cast<unsigned char>(data[i]), j - i);
		out += b;
		i = j;
	}
	return out;
}

std::string hex(const void *p, size_t n)
{
	std::string s;
	for (size_t i = 0; i < n; i++) {
		char b[3];
		std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char *>(p)[i]);
		s += b;
	}
	return s;
}

std::vector<std::string> trace_lines()
{
	std::vector<std::string> lines;
	if (!testkit::exists("/.testkit/kemu.trace"))
		return lines;
	std::string text = read_file("/.testkit/kemu.trace");
	for (size_t pos = 0; pos < text.size();) {
		size_t eol = text.find('\n', pos);
		lines.push_back(text.substr(pos, eol - pos));
		pos = eol == std::string::npos ? text.size() : eol + 1;
	}
	return lines;
}

class Flash : public ::testing::Test {
protected:
	// A 4-block flash of 0x00 bytes at /dev/mtd1, then the given configuration.
	int open_flash(const std::string &config, const std::string &content = std::string(4 * kBlock, '\0'))
	{
		write_file("/dev/mtd1", content);
		testkit::kemu_configure(config);
		fd_ = ::open("/dev/mtd1", O_RDWR | O_CLOEXEC);
		return fd_;
	}
	void TearDown() override
	{
		if (fd_ >= 0)
			::close(fd_);
		testkit::kemu_configure("");
	}
	// The content, read through the emulation in the given blocks only (bad ones would fail).
	std::string blocks(int first, int count = 1) const
	{
		std::string data(count * kBlock, '\0');
		ssize_t n = ::pread(fd_, data.data(), data.size(), first * kBlock);
		return n == static_cast<ssize_t>(data.size()) ? runs(data) : "read failed";
	}
	int fd_ = -1;
};

TEST_F(Flash, InfoFromTheConfigurationAndSizeFromTheFile)
{
	write_file("/dev/mtd3", std::string(4 * 16384, '\xff'));
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096\nmtd /dev/mtd3 erase=0x4000 write=2048 oob=64 type=nand\n"), 0);
	mtd_info_user info{};
	ASSERT_EQ(request(fd_, MEMGETINFO, &info), 0);
	EXPECT_EQ(info.type, MTD_NORFLASH);
	EXPECT_EQ(info.flags, unsigned(MTD_CAP_NORFLASH));
	EXPECT_EQ(info.size, 4 * kBlock);
	EXPECT_EQ(info.erasesize, kBlock);
	EXPECT_EQ(info.writesize, 1u);

	int nand = ::open("/dev/mtd3", O_RDWR | O_CLOEXEC);
	ASSERT_GE(nand, 0);
	ASSERT_EQ(request(nand, MEMGETINFO, &info), 0);
	EXPECT_EQ(info.type, MTD_NANDFLASH);
	EXPECT_EQ(info.flags, unsigned(MTD_CAP_NANDFLASH));
	EXPECT_EQ(info.erasesize, 16384u);
	EXPECT_EQ(info.writesize, 2048u);
	EXPECT_EQ(info.oobsize, 64u);
	// Pages only, as on NAND.
	int err;
	EXPECT_EQ(pwrite_err(nand, std::string(100, '\0'), 0, err), -1);
	EXPECT_EQ(err, EINVAL);
	EXPECT_EQ(pwrite_err(nand, std::string(2048, '\0'), 2048, err), 2048);
	::close(nand);

	// Other requests are unknown to a flash device; other files are left to the kernel.
	int n;
	EXPECT_EQ(request(fd_, FIONREAD, &n), ENOTTY);
}

TEST_F(Flash, EraseTakesWholeBlocksInsideTheDevice)
{
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096\n"), 0);
	const struct {
		uint32_t start, len;
		int err;
	} refused[] = {
		{100, kBlock, EINVAL},            // unaligned start
		{0, kBlock + 1, EINVAL},          // part of a block
		{3 * kBlock, 2 * kBlock, EINVAL}, // past the end
		{4 * kBlock, 0, EINVAL},          // starts at the end
	};
	for (auto &c : refused)
		EXPECT_EQ(erase(fd_, c.start, c.len), c.err) << c.start << "+" << c.len;
	EXPECT_EQ(blocks(0, 4), "00*16384");

	EXPECT_EQ(erase(fd_, kBlock, 2 * kBlock), 0);
	EXPECT_EQ(blocks(0, 4), "00*4096 ff*8192 00*4096");
}

TEST_F(Flash, WritesOnlyClearBits)
{
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096\n", std::string(4 * kBlock, '\xff')), 0);
	ASSERT_EQ(::write(fd_, "\x0f\xf0", 2), 2);
	ASSERT_EQ(::write(fd_, "\x5a", 1), 1); // at the advanced offset
	ASSERT_EQ(::pwrite(fd_, "\xf3\x3f", 2, 0), 2);
	EXPECT_EQ(blocks(0), "03*1 30*1 5a*1 ff*4093");
	EXPECT_EQ(::lseek(fd_, 0, SEEK_CUR), 3);

	// A write is cut at the end of the device; at the end it fails.
	int err;
	EXPECT_EQ(pwrite_err(fd_, "abcd", 4 * kBlock - 2, err), 2);
	EXPECT_EQ(pwrite_err(fd_, "x", 4 * kBlock, err), -1);
	EXPECT_EQ(err, ENOSPC);
	EXPECT_EQ(read_file("/dev/mtd1").size(), 4 * kBlock);

	// Erasing brings the bits back.
	EXPECT_EQ(erase(fd_, 0, kBlock), 0);
	EXPECT_EQ(blocks(0), "ff*4096");

	// A read-only descriptor cannot write, as on the device.
	int ro = ::open("/dev/mtd1", O_RDONLY | O_CLOEXEC);
	EXPECT_EQ(pwrite_err(ro, "x", 0, err), -1);
	EXPECT_EQ(err, EBADF);
	::close(ro);
}

TEST_F(Flash, ProgramsWriteThroughTheSameRules)
{
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096\n", std::string(4 * kBlock, '\xff')), 0);
	// dd and a shell redirection open with O_TRUNC; the device keeps its size and ANDs the data.
	ASSERT_EQ(std::system("printf 'AB' | dd of=/dev/mtd1 bs=2 2>/dev/null && printf '\\001' >/dev/mtd1"), 0);
	EXPECT_EQ(runs(read_file("/dev/mtd1")), "01*1 42*1 ff*16382");
	// cp falls back from copy_file_range to writes.
	write_file("/tmp/img", "\x10\x20");
	ASSERT_EQ(std::system("cp /tmp/img /dev/mtd1"), 0);
	EXPECT_EQ(runs(read_file("/dev/mtd1")), "00*2 ff*16382");
}

TEST_F(Flash, BadBlocksAndInjectedFailures)
{
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096 bad=1\n"
			     "fail ioctl 1 EIO path=/dev/mtd1:MEMERASE\n"
			     "fail read 2 EIO path=/dev/mtd1\n"
			     "fail write 1 EIO path=/dev/mtd1\n"),
		  0);
	char buf[16];
	EXPECT_EQ(::pread(fd_, buf, sizeof buf, 0), 16);
	EXPECT_EQ(::pread(fd_, buf, sizeof buf, 0), -1); // the second read: injected
	EXPECT_EQ(::pread(fd_, buf, sizeof buf, 0), 16);

	// The first erase fails before it changes anything; the next stops at the bad block.
	EXPECT_EQ(erase(fd_, 0, 4 * kBlock), EIO);
	EXPECT_EQ(blocks(0), "00*4096");
	EXPECT_EQ(erase(fd_, 0, 4 * kBlock), EIO);
	EXPECT_EQ(blocks(0), "ff*4096");
	EXPECT_EQ(blocks(2, 2), "00*8192");

	int err;
	EXPECT_EQ(pwrite_err(fd_, "x", 0, err), -1); // the first write: injected
	EXPECT_EQ(err, EIO);
	EXPECT_EQ(pwrite_err(fd_, "x", kBlock + 8, err), -1); // the bad block
	EXPECT_EQ(err, EIO);
	errno = 0;
	EXPECT_EQ(::pread(fd_, buf, sizeof buf, kBlock - 8), -1); // reaches into the bad block
	EXPECT_EQ(errno, EIO);
}

TEST_F(Flash, LockedBlocksRefuseEraseAndWriteAcrossProcesses)
{
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096 locked\ntrace ioctl\n"), 0);
	int err;
	EXPECT_EQ(erase(fd_, 0, kBlock), EROFS);
	EXPECT_EQ(pwrite_err(fd_, "x", 0, err), -1);
	EXPECT_EQ(err, EROFS);

	erase_info_user all{0, 4 * kBlock}, second{kBlock, 1};
	EXPECT_EQ(request(fd_, MEMUNLOCK, &all), 0);
	EXPECT_EQ(request(fd_, MEMLOCK, &second), 0); // the block that holds the range
	EXPECT_EQ(erase(fd_, 0, 4 * kBlock), EROFS);
	EXPECT_EQ(blocks(0, 4), "ff*4096 00*12288");

	// The lock state is the device's, not the process's.
	EXPECT_NE(std::system("printf x | dd of=/dev/mtd1 bs=1 seek=4096 conv=notrunc 2>/dev/null"), 0);
	EXPECT_EQ(std::system("printf x | dd of=/dev/mtd1 bs=1 seek=8192 conv=notrunc 2>/dev/null"), 0);

	auto t = trace_lines();
	std::vector<std::string> expected = {"ioctl /dev/mtd1 MEMERASE 0 4096 !30", "ioctl /dev/mtd1 MEMUNLOCK 0 16384",
					     "ioctl /dev/mtd1 MEMLOCK 4096 1", "ioctl /dev/mtd1 MEMERASE 0 16384 !30"};
	t.erase(std::remove_if(t.begin(), t.end(), [](auto &l) { return l.rfind("ioctl ", 0) != 0; }), t.end());
	EXPECT_EQ(t, expected);
}

TEST_F(Flash, ResizeGrowsWithErasedBytesOrCuts)
{
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096\ntrace ioctl\n"), 0);
	uint32_t grow[2] = {0x20000, 6 * kBlock}, cut[2] = {0x20000, kBlock}, odd[2] = {0, 5000};
	ASSERT_EQ(request(fd_, kResize, grow), 0);
	mtd_info_user info{};
	ASSERT_EQ(request(fd_, MEMGETINFO, &info), 0);
	EXPECT_EQ(info.size, 6 * kBlock);
	EXPECT_EQ(runs(read_file("/dev/mtd1")), "00*16384 ff*8192");
	EXPECT_EQ(request(fd_, kResize, odd), EINVAL);
	ASSERT_EQ(request(fd_, kResize, cut), 0);
	EXPECT_EQ(runs(read_file("/dev/mtd1")), "00*4096");
	auto t = trace_lines();
	EXPECT_NE(std::find(t.begin(), t.end(), "ioctl /dev/mtd1 RESIZE 131072 24576"), t.end());
}

// A RedBoot directory entry: name, flash base (16), memory base (20), size (24), entry point (28),
// data length (32).
std::string fis_entry(const std::string &name, uint32_t base, uint32_t size, uint32_t len)
{
	std::string e(256, '\0');
	std::memcpy(e.data(), name.data(), name.size());
	uint32_t mem = 0x8000;
	std::memcpy(e.data() + 16, &base, 4);
	std::memcpy(e.data() + 20, &mem, 4);
	std::memcpy(e.data() + 24, &size, 4);
	std::memcpy(e.data() + 32, &len, 4);
	e[255] = 'c'; // stands for the checksums at the end of the entry
	return e;
}

TEST_F(Flash, FisEntryChangeRewritesTheNamedDirectoryEntry)
{
	std::string dir = fis_entry("RedBoot", 0, 0x40000, 0x30000) + fis_entry("zImage", 0x40000, 0x200000, 0x1f0000) +
			  std::string(4 * kBlock - 512, '\xff');
	ASSERT_GE(open_flash("mtd /dev/mtd1 erase=4096\ntrace ioctl\n", dir), 0);
	struct {
		char name[16];
		uint32_t start, size, datalen;
	} req = {"zImage", 0x50000, 0x210000, 0x20a000}, unknown = {"vendor", 0, 0x1000, 0x10};
	static_assert(sizeof req == 28);

	ASSERT_EQ(request(fd_, kFisEntry, &req), 0);
	std::string flash = read_file("/dev/mtd1");
	EXPECT_EQ(hex(flash.data() + 256, 256), hex(fis_entry("zImage", 0x50000, 0x210000, 0x20a000).data(), 256));
	EXPECT_TRUE(flash.compare(0, 256, dir, 0, 256) == 0 && flash.compare(512, std::string::npos, dir, 512) == 0);
	EXPECT_EQ(request(fd_, kFisEntry, &unknown), EINVAL);

	auto t = trace_lines();
	EXPECT_NE(std::find(t.begin(), t.end(), "ioctl /dev/mtd1 FISENTRY " + hex(&req, sizeof req)), t.end());
}

TEST(KernelCounter, WritesOfOneAndZeroRaiseAndLower)
{
	write_file("/tmp/install_flag", "0\n");
	testkit::kemu_configure("counter /tmp/install_flag\n");
	int fd = ::open("/tmp/install_flag", O_RDWR | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(::write(fd, "1", 1), 1);
	EXPECT_EQ(::write(fd, "1", 1), 1);
	EXPECT_EQ(::write(fd, "0", 1), 1);
	errno = 0;
	EXPECT_EQ(::write(fd, "5", 1), -1);
	EXPECT_EQ(errno, EINVAL);
	::close(fd);
	EXPECT_EQ(read_file("/tmp/install_flag"), "1\n");
	// Other processes count on the same file; it may go below zero.
	ASSERT_EQ(std::system("echo 0 >/tmp/install_flag; echo 0 >/tmp/install_flag"), 0);
	EXPECT_EQ(read_file("/tmp/install_flag"), "-1\n");
	testkit::kemu_configure("");
}

TEST(EmulatedMount, ShowsTheDeviceFolderUntilUnmounted)
{
	::mkdir("/bootdev", 0755);
	write_file("/bootdev/zImage", "old");
	::mkdir("/tmp/bootmnt", 0777);
	write_file("/tmp/bootmnt/own", "under");
	testkit::kemu_configure("mount /dev/vexoboot2 vfat 0 dir=/bootdev\ntrace mount\ntrace umount\n");

	auto mount_err = [](const char *type) {
		errno = 0;
		return ::mount("/dev/vexoboot2", "/tmp/bootmnt", type, MS_SILENT, nullptr) == 0 ? 0 : errno;
	};
	EXPECT_EQ(mount_err("ext2"), EINVAL); // not an ext2 file system
	ASSERT_EQ(mount_err("vfat"), 0);
	EXPECT_EQ(read_file("/tmp/bootmnt/zImage"), "old");
	EXPECT_FALSE(testkit::exists("/tmp/bootmnt/own"));
	EXPECT_EQ(mount_err("vfat"), EBUSY);

	write_file("/tmp/bootmnt/zImage", "new");
	ASSERT_EQ(std::system("mkdir /tmp/bootmnt/sub && echo r >/tmp/bootmnt/sub/rd.gz"), 0);
	ASSERT_EQ(::umount("/tmp/bootmnt"), 0);
	EXPECT_EQ(read_file("/bootdev/zImage"), "new");
	EXPECT_EQ(read_file("/bootdev/sub/rd.gz"), "r\n");
	EXPECT_EQ(read_file("/tmp/bootmnt/own"), "under");
	EXPECT_FALSE(testkit::exists("/tmp/bootmnt/zImage"));
	errno = 0;
	EXPECT_EQ(::umount("/tmp/bootmnt"), -1); // nothing mounted: the kernel's answer
	EXPECT_EQ(errno, EINVAL);

	std::vector<std::string> expected = {
		"mount /dev/vexoboot2 /tmp/bootmnt ext2 32768 !22", "mount /dev/vexoboot2 /tmp/bootmnt vfat 32768",
		"mount /dev/vexoboot2 /tmp/bootmnt vfat 32768 !16", "umount /tmp/bootmnt", "umount /tmp/bootmnt !22"};
	EXPECT_EQ(trace_lines(), expected);
	testkit::kemu_configure("");
}

TEST(EmulatedMount, AnswersTheConfiguredError)
{
	::mkdir("/tmp/bootmnt", 0777);
	testkit::kemu_configure("mount /dev/vexoboot2 ext2 EBUSY\n");
	errno = 0;
	EXPECT_EQ(::mount("/dev/vexoboot2", "/tmp/bootmnt", "ext2", MS_SILENT, nullptr), -1);
	EXPECT_EQ(errno, EBUSY);
	testkit::kemu_configure("");
}

} // namespace

} // namespace vexo::test::kit
