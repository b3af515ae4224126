// The MTD flash functions, the boot semaphore and the patch file list inside an appliance root,
// on flash devices of the kernel emulation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <string>
#include <sys/sem.h>
#include <unistd.h>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/boot.h"
#include "vexosdk/mtd.h"

namespace vexo::test::sdk {

namespace {

using testkit::read_file;
using testkit::write_file;

// The same size as erase=0x4000 in configure(), so the two must change together. kFlash is then
// 65536, the length that appears in the expected MEMLOCK, MEMUNLOCK and MEMERASE requests.
constexpr uint32_t kBlock = 0x4000;
constexpr uint32_t kFlash = 4 * kBlock;

// A RedBoot directory entry: name, flash base (16), size (24), data length (32).
std::string fis_entry(const std::string &name, uint32_t base, uint32_t size, uint32_t len)
{
	// The zero fill ends the name and clears the fields not set here. A name must stay under 16
	// bytes, or the flash base copied next would overwrite its tail.
	std::string e(VEXO_FIS_ENTRY_SIZE, '\0');
	std::memcpy(e.data(), name.data(), name.size());
	std::memcpy(e.data() + 16, &base, 4);
	std::memcpy(e.data() + 24, &size, 4);
	std::memcpy(e.data() + 32, &len, 4);
	return e;
}

// Reads four bytes in host order, as fis_entry() wrote them. The copy avoids an unaligned access,
// and the caller must leave off + 4 within the string.
uint32_t u32(const std::string &s, size_t off)
{
	uint32_t v;
	std::memcpy(&v, s.data() + off, 4);
	return v;
}

// Three entries of 256 bytes, 768 in all. zImage is the second, so the tests find its fields at
// 256 + 16, 256 + 24 and 256 + 32.
const std::string kDirectory = fis_entry("RedBoot", 0, 0x40000, 0x3a000) + fis_entry("zImage", 0x40000, 0x200000, 0x1f0000) +
			       fis_entry("FIS directory", 0xfe0000, 0x10000, 0x1000);

// Each test starts with fresh device files and its own syslog capture. Calls under test go to the
// emulated driver; the test then compares return values, the traced requests, the log lines and
// the bytes left in the device files.
class Mtd : public ::testing::Test {
protected:
	// /dev/mtd1: a zeroed 4-block partition; /dev/mtd5: the FIS directory (three entries).
	void SetUp() override
	{
		write_file("/dev/mtd1", std::string(kFlash, '\0'));
		// The 0xff bytes behind the entries look like erased flash and end the directory. Without
		// them the walk would find no end, as PartitionInfoFailures shows with /dev/mtd7.
		write_file("/dev/mtd5", kDirectory + std::string(kFlash - kDirectory.size(), '\xff'));
		configure("");
	}
	// An empty configuration keeps the device lines and failure rules of one test out of the next.
	void TearDown() override { testkit::kemu_configure(""); }
	// Repeats the two standard devices and the ioctl trace in front of the extra lines, so a test
	// that adds a rule still has both flashes and requests() still has something to read.
	static void configure(const std::string &more)
	{
		testkit::kemu_configure("mtd /dev/mtd1 erase=0x4000\nmtd /dev/mtd5 erase=0x4000\ntrace ioctl\n" + more);
	}
	std::vector<std::string> log() { return testkit::unlined(syslog_.messages()); }
	// Returns the traced ioctl lines in order without their "ioctl " prefix, for example
	// "/dev/mtd1 MEMLOCK 0 65536". A request that failed ends in "!" and its errno.
	std::vector<std::string> requests() const
	{
		std::vector<std::string> out;
		// Without a trace file the result is an empty list, not a failure.
		if (testkit::exists("/.testkit/kemu.trace")) {
			std::string t = read_file("/.testkit/kemu.trace");
			for (size_t pos = 0; pos < t.size();) {
				size_t eol = t.find('\n', pos);
				std::string l = t.substr(pos, eol - pos);
				if (l.rfind("ioctl ", 0) == 0)
					out.push_back(l.substr(6));
				// A last line without a newline gives npos; substr has then taken the rest, and
				// moving to the end stops the loop.
				pos = eol == std::string::npos ? t.size() : eol + 1;
			}
		}
		return out;
	}
	// As a member it is built before SetUp() runs and lives past TearDown(), so the whole test is
	// captured.
	testkit::SyslogCapture syslog_{"/dev/log"};
};

TEST_F(Mtd, EraseAndLockCoverTheWholeDevice)
{
	EXPECT_EQ(VEXOMTDILock("/dev/mtd1", 1), 0);
	// The refusal comes from the driver, not from a check in the library: the trace below shows
	// MEMERASE being sent and answered with errno 30, a read-only error.
	EXPECT_EQ(VEXOMTDErasePartition("/dev/mtd1"), -1); // locked
	EXPECT_EQ(VEXOMTDUnlock("/dev/mtd1"), 0);
	EXPECT_EQ(VEXOMTDErasePartition("/dev/mtd1"), 0);
	EXPECT_TRUE(read_file("/dev/mtd1") == std::string(kFlash, '\xff'));
	EXPECT_EQ(VEXOMTDILock("/dev/mtd1", 2), 0); // anything but 1 unlocks
	// Every call asks MEMGETINFO first and then sends one request from offset 0 over the full
	// 65536 bytes. Five calls therefore make ten requests.
	EXPECT_EQ(requests(), (std::vector<std::string>{
				      "/dev/mtd1 MEMGETINFO", "/dev/mtd1 MEMLOCK 0 65536", "/dev/mtd1 MEMGETINFO",
				      "/dev/mtd1 MEMERASE 0 65536 !30", "/dev/mtd1 MEMGETINFO", "/dev/mtd1 MEMUNLOCK 0 65536",
				      "/dev/mtd1 MEMGETINFO", "/dev/mtd1 MEMERASE 0 65536", "/dev/mtd1 MEMGETINFO",
				      "/dev/mtd1 MEMUNLOCK 0 65536"}));
	EXPECT_EQ(log(), std::vector<std::string>{"Could not erase MTD device: /dev/mtd1, errno = 30\n"});
	EXPECT_EQ(VLIBCErrGet(), 0); // these functions leave the error state alone
}

// A flash whose chip has no block locking: nothing on it is locked, so its unlock is done; a lock
// of it still fails.
TEST_F(Mtd, UnlockOfAFlashWithoutLockingIsDone)
{
	write_file("/dev/mtd3", std::string(kFlash, '\0'));
	// The device line must be given here because configure() names only mtd1 and mtd5 by itself.
	configure("mtd /dev/mtd3 erase=0x4000 nolock\n");
	EXPECT_EQ(VEXOMTDUnlock("/dev/mtd3"), 0);
	EXPECT_EQ(VEXOMTDILock("/dev/mtd3", 1), -1);
	// Both requests reach the driver and both fail with errno 95, operation not supported. Only
	// the lock passes that on as -1 and a log line; the unlock returns 0 and stays silent.
	EXPECT_EQ(requests(), (std::vector<std::string>{"/dev/mtd3 MEMGETINFO", "/dev/mtd3 MEMUNLOCK 0 65536 !95",
							"/dev/mtd3 MEMGETINFO", "/dev/mtd3 MEMLOCK 0 65536 !95"}));
	EXPECT_EQ(log(), std::vector<std::string>{"Could not lock/unlock MTD device: /dev/mtd3, errno = 95\n"});
}

TEST_F(Mtd, RequestFailuresAreLoggedInTheFunctionsName)
{
	// One row per failure: an emulator rule that provokes it, or an empty string when the
	// arguments are enough, then the call and the single log line it must leave. The row for an
	// unlock without a device expects the name VEXOMTDILock.
	const struct {
		const char *name;
		std::string rule;
		// A plain function pointer, so the lambdas cannot capture; rows that need a FIS entry
		// build it inside.
		int (*call)();
		std::string log;
	} cases[] = {
		{"erase: no device", "", [] { return VEXOMTDErasePartition(nullptr); }, "VEXOMTDErasePartition(N): parameter error"},
		{"unlock: no device", "", [] { return VEXOMTDUnlock(nullptr); }, "VEXOMTDILock(N): parameter error"},
		{"resize: no device", "", [] { return VEXOMTDModifyPartitionSize(nullptr, 0, kBlock); },
		 "VEXOMTDModifyPartitionSize(N): parameter error"},
		{"FIS: no request", "", [] { return VEXOMTDModifyFISEntry("/dev/mtd5", nullptr); }, "VEXOMTDModifyFISEntry(N): parameter error"},
		{"erase: missing", "", [] { return VEXOMTDErasePartition("/dev/mtd9"); },
		 "VEXOMTDErasePartition(N): fail to open mtd device /dev/mtd9, errno = 2"},
		{"lock: missing", "", [] { return VEXOMTDILock("/dev/mtd9", 1); }, "VEXOMTDILock(N): fail to open mtd device /dev/mtd9, errno = 2"},
		{"FIS: missing", "", [] {
			 VEXO_MTD_FIS_ENTRY e{};
			 return VEXOMTDModifyFISEntry("/dev/mtd9", &e);
		 },
		 "VEXOMTDModifyFISEntry(N): fail to open mtd device /dev/mtd9, errno = 2"},
		{"erase: no info", "fail ioctl 1 EIO path=:MEMGETINFO", [] { return VEXOMTDErasePartition("/dev/mtd1"); },
		 "VEXOMTDErasePartition(N): Could not get MTD device info for /dev/mtd1, errno = 5"},
		{"lock: no info", "fail ioctl 1 EIO path=:MEMGETINFO", [] { return VEXOMTDILock("/dev/mtd1", 1); },
		 "VEXOMTDILock(N): Could not get MTD device info for /dev/mtd1, errno = 5"},
		{"lock refused", "fail ioctl 1 EIO path=:MEMLOCK", [] { return VEXOMTDILock("/dev/mtd1", 1); },
		 "Could not lock/unlock MTD device: /dev/mtd1, errno = 5\n"},
		{"unlock refused", "fail ioctl 1 EIO path=:MEMUNLOCK", [] { return VEXOMTDUnlock("/dev/mtd1"); },
		 "Could not lock/unlock MTD device: /dev/mtd1, errno = 5\n"},
		{"resize refused", "", [] { return VEXOMTDModifyPartitionSize("/dev/mtd1", 0, 100); },
		 "Failed to set the mtd info of /dev/mtd1 by ioctl, errno = 22\n"},
		{"FIS change refused", "", [] {
			 // The name is not in kDirectory, so the driver answers 22, invalid argument, although
			 // the rest of the entry is well formed.
			 VEXO_MTD_FIS_ENTRY e = {"vendor", 0, kBlock, 1}; // no such entry
			 return VEXOMTDModifyFISEntry("/dev/mtd5", &e);
		 },
		 "VEXOMTDModifyFISEntry: Failed to set the mtd info of /dev/mtd5 by ioctl, errno = 22\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Installed anew for each row, so that "fail ioctl 1" meets the request of this row's call
		// and no rule is left over from the row before.
		configure(c.rule + "\n");
		// The capture keeps the lines of earlier rows. log() yields one string per message, so
		// this count is also the index at which the new lines begin.
		size_t before = syslog_.messages().size();
		EXPECT_EQ(c.call(), -1);
		auto all = log();
		// Comparing the whole tail with one line also catches a second message for the same
		// failure.
		EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
			  std::vector<std::string>{c.log});
	}
	EXPECT_TRUE(read_file("/dev/mtd1") == std::string(kFlash, '\0')); // nothing reached the flash
}

TEST_F(Mtd, ResizeAndFisEntryRequestsReachTheDriver)
{
	// The request carries the start and size in decimal: 0x40000 is 262144 and six blocks are
	// 98304.
	ASSERT_EQ(VEXOMTDModifyPartitionSize("/dev/mtd1", 0x40000, 6 * kBlock), 0);
	// Zeroed first because the whole 16-byte name field goes to the driver, and the trace below
	// expects zeros after "zImage".
	VEXO_MTD_FIS_ENTRY entry{};
	std::strcpy(entry.szName, "zImage");
	entry.start = 0x40000;
	entry.size = 6 * kBlock;
	entry.datalen = 0x14321;
	ASSERT_EQ(VEXOMTDModifyFISEntry("/dev/mtd5", &entry), 0);

	// The emulated device file takes the new size, growing from 65536 to 98304 bytes.
	EXPECT_EQ(read_file("/dev/mtd1").size(), 6 * kBlock);
	const std::string dir = read_file("/dev/mtd5");
	EXPECT_EQ(u32(dir, 256 + 16), 0x40000u);
	EXPECT_EQ(u32(dir, 256 + 24), 6 * kBlock);
	EXPECT_EQ(u32(dir, 256 + 32), 0x14321u);
	// The RedBoot entry in front of zImage must stay as it was.
	EXPECT_TRUE(dir.compare(0, 256, kDirectory, 0, 256) == 0);
	// The FISENTRY argument is the record in hex: 16 bytes of name, then three little-endian
	// words. 00000400 is 0x40000, 00800100 is 0x18000 and 21430100 is 0x14321.
	EXPECT_EQ(requests(), (std::vector<std::string>{"/dev/mtd1 RESIZE 262144 98304",
						       "/dev/mtd5 FISENTRY 7a496d616765000000000000000000000000040000800100"
						       "21430100"}));
	EXPECT_TRUE(log().empty());
}

TEST_F(Mtd, PartitionInfoWalksTheDirectoryToItsEnd)
{
	int free = -1;
	// A null buffer with size 0 asks only for the entry count and the bytes needed, here 3 and
	// 768, so that a caller can allocate before the second call.
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, &free), 3);
	EXPECT_EQ(free, 3 * VEXO_FIS_ENTRY_SIZE);

	// The extra byte is a guard: it must still hold 'x' after a call that was told only 768 bytes.
	std::vector<char> buf(free + 1, 'x');
	free = -1;
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", buf.data(), 3 * VEXO_FIS_ENTRY_SIZE, &free), 3);
	EXPECT_EQ(std::string(buf.data(), 3 * VEXO_FIS_ENTRY_SIZE), kDirectory);
	EXPECT_EQ(buf.back(), 'x');
	EXPECT_EQ(free, 3 * VEXO_FIS_ENTRY_SIZE);

	// One byte too few is refused outright; the function does not return a shortened directory.
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", buf.data(), 3 * VEXO_FIS_ENTRY_SIZE - 1, &free), -1);
	EXPECT_EQ(log(), std::vector<std::string>{"VEXOMTDGetPartitionInfo(N): not enough memory"});

	// An erased directory has no entries.
	ASSERT_EQ(VEXOMTDErasePartition("/dev/mtd1"), 0);
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd1", nullptr, 0, &free), 0);
	EXPECT_EQ(free, 0);
}

TEST_F(Mtd, PartitionInfoFailures)
{
	// A directory that fills its device has no end to find.
	write_file("/dev/mtd7", kDirectory);
	int free = -1;
	char buf[VEXO_FIS_ENTRY_SIZE];
	// The 768 bytes hold three entries and nothing after them, so the next read returns no data.
	// That is an end of file rather than an error, which is why the log shows errno 0.
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &free), -1);
	EXPECT_EQ(VEXOMTDGetPartitionInfo(nullptr, nullptr, 0, &free), -1);
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, nullptr), -1);
	// Size 0 counts as a query only with a null buffer; with a real one it is a parameter error.
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", buf, 0, &free), -1);
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd9", nullptr, 0, &free), -1);
	// The first read succeeds and the second fails, so entries already seen must not be returned
	// as a count.
	configure("fail read 2 EIO path=/dev/mtd5\n");
	EXPECT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, &free), -1);
	// None of the failed calls above may write to the output.
	EXPECT_EQ(free, -1);
	EXPECT_EQ(log(), (std::vector<std::string>{
				 "VEXOMTDGetPartitionInfo(N): failed to read from /dev/mtd7(errno = 0)",
				 "VEXOMTDGetPartitionInfo(N): parameter error",
				 "VEXOMTDGetPartitionInfo(N): parameter error",
				 "VEXOMTDGetPartitionInfo(N): parameter error",
				 "VEXOMTDGetPartitionInfo(N): fail to open mtd device, errno = 2",
				 "VEXOMTDGetPartitionInfo(N): failed to read from /dev/mtd5(errno = 5)",
			 }));
}

TEST_F(Mtd, DeviceInfoFillsTheCallersRecord)
{
	unsigned char info[40];
	// The filler makes untouched bytes visible. mtd_info_user takes 32 of the 40 bytes, and the
	// last 8 must come back as zeros.
	std::memset(info, 0xAA, sizeof info);
	ASSERT_EQ(VEXOMTDGetDeviceInfo("/dev/mtd1", info, sizeof info), 0);
	mtd_info_user got;
	std::memcpy(&got, info, sizeof got);
	EXPECT_EQ(got.type, MTD_NORFLASH);
	EXPECT_EQ(got.size, kFlash);
	EXPECT_EQ(got.erasesize, kBlock);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(info) + 32, 8), std::string(8, '\0')); // zeroed whole

	// A size below VEXO_MTD_INFO_SIZE is refused before the device is asked, with the same log
	// line as a null buffer.
	EXPECT_EQ(VEXOMTDGetDeviceInfo("/dev/mtd1", info, VEXO_MTD_INFO_SIZE - 1), -1);
	EXPECT_EQ(VEXOMTDGetDeviceInfo("/dev/mtd1", nullptr, sizeof info), -1);
	EXPECT_EQ(VEXOMTDGetDeviceInfo("/dev/mtd9", info, sizeof info), -1);
	configure("fail ioctl 1 EIO path=/dev/mtd1:MEMGETINFO\n");
	EXPECT_EQ(VEXOMTDGetDeviceInfo("/dev/mtd1", info, sizeof info), -1);
	EXPECT_EQ(log(), (std::vector<std::string>{
				 "VEXOMTDGetDeviceInfo(N): parameter error",
				 "VEXOMTDGetDeviceInfo(N): parameter error",
				 "VEXOMTDGetDeviceInfo(N): fail to open mtd device, errno = 2",
				 "VEXOMTDGetDeviceInfo(N): fail to get mtd size, errno = 5",
			 }));
}

// The way the updater rewrites a partition: unlock, erase, write the image, read it back,
// change its directory entry.
TEST_F(Mtd, PartitionRewriteRoundTrip)
{
	// 16484 bytes, one full block and 100 bytes of the next, so the rewrite ends inside a block.
	write_file("/tmp/zImage", std::string(kBlock + 100, 'Z'));
	ASSERT_EQ(VEXOMTDUnlock("/dev/mtd1"), 0);
	ASSERT_EQ(VEXOMTDErasePartition("/dev/mtd1"), 0);
	ASSERT_EQ(std::system("dd if=/tmp/zImage of=/dev/mtd1 bs=16384 2>/dev/null"), 0);
	// The file keeps its 65536 bytes: the image, then 0xff from the erase. Without the erase the
	// tail would still be the zeros from SetUp().
	EXPECT_TRUE(read_file("/dev/mtd1") == std::string(kBlock + 100, 'Z') + std::string(kFlash - kBlock - 100, '\xff'));
	// The entry's size is the whole partition while its data length is the image alone, 16484.
	VEXO_MTD_FIS_ENTRY e = {"zImage", 0x40000, kFlash, kBlock + 100};
	ASSERT_EQ(VEXOMTDModifyFISEntry("/dev/mtd5", &e), 0);
	std::vector<char> dir(3 * VEXO_FIS_ENTRY_SIZE);
	int free;
	ASSERT_EQ(VEXOMTDGetPartitionInfo("/dev/mtd5", dir.data(), static_cast<int>(dir.size()), &free), 3);
	EXPECT_EQ(u32(std::string(dir.begin(), dir.end()), 256 + 32), kBlock + 100);
}

TEST(BootSemaphore, CreatedFreeAndTakenAsItIsAfterwards)
{
	// The function returns 1 for success and 0 for failure, unlike the MTD functions.
	EXPECT_EQ(VEXOBootSemGet(nullptr), 0);
	int id = -1, again = -1;
	ASSERT_EQ(VEXOBootSemGet(&id), 1);
	EXPECT_EQ(::semctl(id, 0, GETVAL), 1);
	sembuf take{0, -1, 0};
	// Takes the value from 1 to 0 so that the next call can show whether it sets the semaphore up
	// again.
	ASSERT_EQ(::semop(id, &take, 1), 0);
	ASSERT_EQ(VEXOBootSemGet(&again), 1);
	EXPECT_EQ(again, id);
	EXPECT_EQ(::semctl(id, 0, GETVAL), 0); // not reset by the second caller
	// No create flag is given, so this finds the set only if it already exists under the key.
	EXPECT_EQ(::semget(VEXO_BOOT_SEM_KEY, 0, 0), id);
}

TEST(PatchFileList, CopiesUpToTheCallersSize)
{
	// Four slots of 64 bytes fill 256 of the 300; the remaining filler shows a write past the last
	// slot.
	std::vector<char> names(300, 'x');
	int count = 0;
	ASSERT_EQ(VEXOSystemPatchFileGet(names.data(), static_cast<unsigned>(names.size()), &count), 0);
	EXPECT_EQ(count, 4);
	const char *expected[] = {"zImage", "rd.bin", "updater", "VERSION"};
	for (int i = 0; i < 4; i++) {
		EXPECT_STREQ(names.data() + i * VEXO_PATCH_FILE_NAME_SIZE, expected[i]);
		EXPECT_EQ(names[i * VEXO_PATCH_FILE_NAME_SIZE + 63], '\0');
	}
	EXPECT_EQ(names[256], 'x');

	// 100 bytes: the first name whole, the second cut; still four names.
	std::vector<char> part(120, 'x');
	count = 0;
	// 64 bytes hold the first slot and 36 are left for the second, enough for "rd.bin" and its
	// end. The count still reports all four names, so it does not tell how many were copied.
	ASSERT_EQ(VEXOSystemPatchFileGet(part.data(), 100, &count), 0);
	EXPECT_EQ(count, 4);
	EXPECT_STREQ(part.data(), "zImage");
	EXPECT_STREQ(part.data() + 64, "rd.bin");
	EXPECT_EQ(std::string(part.data() + 100, 20), std::string(20, 'x'));

	// Opened only now, so that it holds just the lines of the three refused calls.
	testkit::SyslogCapture syslog("/dev/log");
	EXPECT_EQ(VEXOSystemPatchFileGet(nullptr, 100, &count), -1);
	EXPECT_EQ(VEXOSystemPatchFileGet(part.data(), 0, &count), -1);
	EXPECT_EQ(VEXOSystemPatchFileGet(part.data(), 100, nullptr), -1);
	EXPECT_EQ(testkit::unlined(syslog.messages()), std::vector<std::string>(3, "system_patch_file_get.cpp:N parameter cannot be NULL"));
}

TEST(BootChecksum, NoFolderIsAFormatError)
{
	// A null and an empty folder give the same code. It comes back as the return value, and the
	// error state stays 0.
	EXPECT_EQ(VEXOBootChecksumVerify(nullptr), 0x3100);
	EXPECT_EQ(VEXOBootChecksumVerify(""), 0x3100);
	EXPECT_EQ(VLIBCErrGet(), 0);
}

} // namespace

} // namespace vexo::test::sdk
