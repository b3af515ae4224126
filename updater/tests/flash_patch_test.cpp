// The RedBoot/FIS flash patch of the real updater, on the sample appliance's emulated flash: the
// directory walk and the partition table, backups, the patch itself, the boot loader's checksum
// skip, rebalancing, the refusals that come before anything is erased, and retries. The promise
// that a failed patch leaves the flash as it was is flash_fault_test.cpp's.
//
// A run that gets through the flash patch completes (the sample upgrade has no system archive)
// with code 0 and progress "R:0:"; the end of a completed run removes "b@ckup", so the tests
// that inspect the backups stand a do-nothing "/bin/rm" there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exit_code.h"
#include "flash_patch_test.hpp"
#include "in_order.hpp"

namespace vexo::test::updater {
namespace {

// ---- the directory walk, the partition table and the backups ----

TEST(FlashPatch, WalksTheDirectoryAndBacksUpEveryPartition)
{
	Appliance a;
	a.sb.fake("/bin/rm");
	auto r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), kAfterFlash);
	// The settings migrations of every run (the build-0 rows) find what they need.
	for (auto &l : a.syslog())
		EXPECT_FALSE(l.starts_with("migration.cpp:N fail")) << l;
	EXPECT_TRUE(in_order(
		a.syslog(),
		{"flash_patch.cpp:N number of partitions = [6]",
		 "flash_patch.cpp:N [RedBoot]  0x00000000  0x00010000  0x00009C40\n",
		 "flash_patch.cpp:N [zImage]  0x00010000  0x00020000  0x000186A0\n",
		 "flash_patch.cpp:N [rd.gz]  0x00030000  0x00018000  0x0000C350\n",
		 "flash_patch.cpp:N [vendor]  0x00048000  0x00004000  0x00000064\n",
		 "flash_patch.cpp:N [RedBoot Config]  0x0004C000  0x00004000  0x00001000\n",
		 "flash_patch.cpp:N [FIS Directory]  0x00050000  0x00004000  0x00000000\n",
		 "flashsize = 0x00054000, eraseblock = 0x00004000",
		 "UPDTInitPatchInfo(N): file [RedBoot.msys] not included in the patch package ",
		 "PATCHINFO: part[RedBoot] file[RedBoot.msys] start = [0x00000000] size[0x65536] datalen=[0x00009C40] nblock[3] balance[1] fneedupdate[0]",
		 "PATCHINFO: part[zImage] file[zImage] start = [0x00010000] size[0x131072] datalen=[0x000186A0] nblock[7] balance[1] fneedupdate[0]",
		 "PATCHINFO: part[rd.gz] file[rd.bin] start = [0x00030000] size[0x98304] datalen=[0x0000C350] nblock[4] balance[2] fneedupdate[0]",
		 "PATCHINFO: part[FIS Directory] file[FIS Directory] start = [0x00050000] size[0x16384] datalen=[0x00000000] nblock[0] balance[1] fneedupdate[0]",
		 "szCmd=[/bin/rm -rf '/volume1/upd@te/b@ckup.new'; /bin/mkdir -p '/volume1/upd@te/b@ckup.new']",
		 "UPDTBackupOldPartition(N): command=[/bin/dd if='/dev/mtd0' of='/volume1/upd@te/b@ckup.new/mtd_RedBoot' bs=16384]",
		 "UPDTBackupOldPartition(N): command=[/bin/dd if='/dev/mtd4' of='/volume1/upd@te/b@ckup.new/mtd_RedBoot Config' bs=16384]",
		 "UPDTBackupOldPartition(N): command=[/bin/dd if='/dev/mtd5' of='/volume1/upd@te/b@ckup.new/mtd_FIS Directory' bs=16384]",
		 "UPDTDoPatch: skip updating [RedBoot]", "UPDTDoPatch: skip updating [FIS Directory]",
		 "updater.cpp:N ==== Finish flash update ===="}));
	// Nothing to write: the flash is as it was, and each FIS entry has its backup, named after it.
	const Bytes before = laid_bytes(a.flash);
	expect_flash(flash_bytes(a), before);
	for (auto &p : a.flash.parts) {
		SCOPED_TRACE(p.entry.name);
		ASSERT_TRUE(a.sb.exists(kBackup + "/mtd_" + p.entry.name));
		EXPECT_TRUE(a.sb.read(kBackup + "/mtd_" + p.entry.name) == before.at(p.device));
	}
	// With them, the list they were taken from; the mark of an unsettled patch went at the end.
	EXPECT_EQ(parse_fis(a.sb.read(kBackup + "/fis_list")), a.flash.entries());
	EXPECT_FALSE(a.sb.exists(kBackup + "/patching"));
	EXPECT_FALSE(a.sb.exists(kBackup + ".new"));
}

// A flash whose chips have no block locking answers every unlock EOPNOTSUPP: nothing there is
// locked, and the patch writes as on any other.
TEST(FlashPatch, PatchesAFlashWithoutBlockLocking)
{
	Appliance a;
	a.flash.deviceOptions = " nolock";
	a.sb.file(kWorkDir + "/zImage", kKernel);
	auto r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), kAfterFlash);
	Bytes want = laid_bytes(a.flash);
	want["/dev/mtd1"] = padded(kKernel, 8 * B);
	want.erase("/dev/mtd5");
	expect_flash(flash_bytes(a), want);
	EXPECT_EQ(directory(a)[1], (FisEntry{"zImage", 0x10000, 8 * B, 120000}));
}

// ---- patches that go through ----

struct PatchCase {
	const char *name;
	std::function<void(Appliance &)> setup;  // images in the work directory, flash changes
	std::vector<std::string> args;
	std::function<Bytes(Appliance &)> flash; // the devices afterwards
	std::vector<FisEntry> fis;               // the directory afterwards
	std::vector<std::string> syslog;         // lines that must appear, in this order
	std::vector<std::string> notLogged;      // parts of lines that must not appear
};

void PrintTo(const PatchCase &c, std::ostream *os)
{
	*os << c.name;
}


// The devices of the default flash with some replaced.
std::function<Bytes(Appliance &)> with(Bytes changed)
{
	return [changed](Appliance &a) {
		Bytes b = laid_bytes(a.flash);
		for (auto &[dev, bytes] : changed)
			b[dev] = bytes;
		b.erase("/dev/mtd5"); // the directory is compared entry by entry
		return b;
	};
}

FisEntry entry(const std::string &name, uint32_t base, uint32_t size, uint32_t datalen)
{
	return {name, base, size, datalen};
}

const FisEntry kRedBoot = entry("RedBoot", 0, 4 * B, 40000);
const FisEntry kZImage = entry("zImage", 0x10000, 8 * B, 100000);
const FisEntry kRdGz = entry("rd.gz", 0x30000, 6 * B, 50000);
const FisEntry kVendor = entry("vendor", 0x48000, B, 100);
const FisEntry kConfig = entry("RedBoot Config", 0x4C000, B, 4096);
const FisEntry kFisDir = entry("FIS Directory", 0x50000, B, 0);

const PatchCase kPatches[] = {
	{"NewKernelAndRamdisk",
	 [](Appliance &a) {
		 a.sb.file(kWorkDir + "/zImage", kKernel);
		 a.sb.file(kWorkDir + "/rd.bin", kRamdisk);
	 },
	 {},
	 with({{"/dev/mtd1", padded(kKernel, 8 * B)}, {"/dev/mtd2", padded(kRamdisk, 6 * B)}}),
	 {kRedBoot, entry("zImage", 0x10000, 8 * B, 120000), entry("rd.gz", 0x30000, 6 * B, 70000), kVendor, kConfig, kFisDir},
	 {"PATCHINFO: part[zImage] file[zImage] start = [0x00010000] size[0x131072] datalen=[0x0001D4C0] nblock[8] balance[0] fneedupdate[1]",
	  "UPDTDoPatch: skip updating [RedBoot]",
	  "flash_patch.cpp:N(UPDTDoPatch) Try to Erase MTD Partition(/dev/mtd1), [0/3]...",
	  "flash_patch.cpp:N(UPDTDoPatch) Try to Write MTD Partition(/dev/mtd1), [0/3]...",
	  "flash_patch.cpp:N(UPDTDoPatch) Try to Verify MTD Partition(/dev/mtd1), [0/3]...",
	  "UPDTDoPatch: Finish updating [zImage]", "UPDTDoPatch: Finish updating [rd.gz]",
	  "UPDTDoPatch: skip updating [vendor]"},
	 {"NEED RESIZE"}},
	// An empty image: nothing to count in the progress, and the partition is left erased.
	{"EmptyKernel", [](Appliance &a) { a.sb.file(kWorkDir + "/zImage", ""); }, {},
	 with({{"/dev/mtd1", padded("", 8 * B)}}),
	 {kRedBoot, entry("zImage", 0x10000, 8 * B, 0), kRdGz, kVendor, kConfig, kFisDir},
	 {"UPDTDoPatch: Finish updating [zImage]"},
	 {}},
	// A group update takes no backups and still patches.
	{"GroupUpdateWithoutBackups", [](Appliance &a) { a.sb.file(kWorkDir + "/zImage", kKernel); }, {"-g"},
	 with({{"/dev/mtd1", padded(kKernel, 8 * B)}}),
	 {kRedBoot, entry("zImage", 0x10000, 8 * B, 120000), kRdGz, kVendor, kConfig, kFisDir},
	 {"UPDTDoPatch: Finish updating [zImage]"},
	 {"command=[/bin/dd"}},
	// The boot loader's image padded with 0xFF to its partition is what the flash holds: skipped.
	{"SameBootLoaderIsSkipped",
	 [](Appliance &a) { a.sb.file(kWorkDir + "/RedBoot.msys", a.flash.part("RedBoot").data); }, {}, with({}),
	 {kRedBoot, kZImage, kRdGz, kVendor, kConfig, kFisDir},
	 {"Skipping RedBoot.msys due to the checksum matches",
	  "PATCHINFO: part[RedBoot] file[RedBoot.msys] start = [0x00000000] size[0x65536] datalen=[0x00009C40] nblock[3] balance[1] fneedupdate[0]",
	  "UPDTDoPatch: skip updating [RedBoot]"},
	 {"Try to Erase"}},
	// The same bytes and one more 0xFF still pad to the same partition.
	{"BootLoaderWithTrailingErasedByteIsSkipped",
	 [](Appliance &a) { a.sb.file(kWorkDir + "/RedBoot.msys", a.flash.part("RedBoot").data + "\xff"); }, {},
	 with({}), {kRedBoot, kZImage, kRdGz, kVendor, kConfig, kFisDir},
	 {"Skipping RedBoot.msys due to the checksum matches"}, {"Try to Erase"}},
	{"NewBootLoaderIsWritten",
	 [](Appliance &a) { a.sb.file(kWorkDir + "/RedBoot.msys", new_image('b', 30000)); }, {},
	 with({{"/dev/mtd0", padded(new_image('b', 30000), 4 * B)}}),
	 {entry("RedBoot", 0, 4 * B, 30000), kZImage, kRdGz, kVendor, kConfig, kFisDir},
	 {"UPDTDoPatch: Finish updating [RedBoot]"},
	 {"Skipping"}},
	// zImage one block too big takes a block from rd.gz, which has the most to spare (2 blocks
	// against RedBoot's 1); rd.gz moves up by that block and keeps its old content, rewritten
	// from its backup.
	{"KernelTakesABlockFromTheRamdisk", [](Appliance &a) { a.sb.file(kWorkDir + "/zImage", kBigKernel); }, {},
	 [](Appliance &a) {
		 return with({{"/dev/mtd1", padded(kBigKernel, 9 * B)},
			      {"/dev/mtd2", padded(a.flash.part("rd.gz").data, 5 * B)}})(a);
	 },
	 {kRedBoot, entry("zImage", 0x10000, 9 * B, 8 * B + 1), entry("rd.gz", 0x34000, 5 * B, 50000), kVendor, kConfig,
	  kFisDir},
	 {"PATCHINFO: part[zImage] file[zImage] start = [0x00010000] size[0x131072] datalen=[0x00020001] nblock[9] balance[-1] fneedupdate[1]",
	  "UPDTDoPatch(N): NEED RESIZE THE PARTITION", "UPDTDoPatch: skip updating [RedBoot]",
	  "UPDTDoPatch: Finish updating [zImage]", "UPDTDoPatch: Finish updating [rd.gz]"},
	 {}},
	// With rd.gz full, RedBoot gives its last block: zImage starts one block earlier.
	{"KernelTakesABlockFromTheBootLoader",
	 [](Appliance &a) {
		 a.flash.part("rd.gz").data = pattern('R', 6 * B);
		 a.flash.part("rd.gz").entry.datalen = 6 * B;
		 a.sb.file(kWorkDir + "/zImage", kBigKernel);
	 },
	 {},
	 [](Appliance &a) {
		 return with({{"/dev/mtd0", padded(a.flash.part("RedBoot").data, 3 * B)},
			      {"/dev/mtd1", padded(kBigKernel, 9 * B)}})(a);
	 },
	 {entry("RedBoot", 0, 3 * B, 40000), entry("zImage", 0xC000, 9 * B, 8 * B + 1), entry("rd.gz", 0x30000, 6 * B, 6 * B),
	  kVendor, kConfig, kFisDir},
	 {"UPDTDoPatch: Finish updating [RedBoot]", "UPDTDoPatch: Finish updating [zImage]",
	  "UPDTDoPatch: skip updating [rd.gz]"},
	 {}},
};

class FlashPatchRun : public ::testing::TestWithParam<PatchCase> {};

TEST_P(FlashPatchRun, PartitionsHoldTheNewLayout)
{
	const PatchCase &c = GetParam();
	Appliance a;
	a.kemu += "trace ioctl\n";
	c.setup(a);
	auto r = a.run(c.args);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), kAfterFlash);
	expect_flash(flash_bytes(a), c.flash(a));
	EXPECT_EQ(directory(a), c.fis);
	auto log = a.syslog();
	EXPECT_TRUE(in_order(log, c.syslog));
	for (auto &part : c.notLogged)
		EXPECT_FALSE(logged_part(log, part)) << part;
	// The boot loader's padded copy is a private temporary file, removed after the comparison.
	auto tmp = a.sb.run({"/bin/sh", "-c", "ls /tmp | grep imgbuff"});
	EXPECT_EQ(tmp.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, FlashPatchRun, ::testing::ValuesIn(kPatches),
			 [](const auto &info) { return std::string(info.param.name); });

// ---- refusals before anything is erased ----

struct RefusalCase {
	const char *name;
	std::function<void(Appliance &)> setup;
	std::vector<std::string> args;
	int code;
	std::vector<std::string> syslog;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
	*os << c.name;
}

// Full partitions: no spare block anywhere that is not fixed.
void fill_every_partition(Appliance &a)
{
	a.flash.part("RedBoot").data = pattern('B', 4 * B);
	a.flash.part("RedBoot").entry.datalen = 4 * B;
	a.flash.part("rd.gz").data = pattern('R', 6 * B);
	a.flash.part("rd.gz").entry.datalen = 6 * B;
}

std::string progress_of(int code)
{
	return "P:-" + std::to_string(code) + ":      ";
}

const RefusalCase kRefusals[] = {
	{"NegativeBalance",
	 [](Appliance &a) {
		 fill_every_partition(a);
		 a.sb.file(kWorkDir + "/zImage", kBigKernel);
	 },
	 {}, updt::kExitOldReleaseOrPatch,
	 {"UPDTDoPatch(N): NEED RESIZE THE PARTITION", "ErrUPDTAdjustPartitionSize(N): negative balance",
	  "UPDTDoPatch(N): fail to resize", "flash_patch.cpp:N fail to patch new binaries!!"}},
	// A fixed partition never grows, even with donors to spare.
	{"FixedPartitionDoesNotGrow", [](Appliance &a) { a.sb.file(kWorkDir + "/vendor", new_image('v', B + 1)); }, {}, updt::kExitOldReleaseOrPatch,
	 {"ErrUPDTAdjustPartitionSize(N): negative balance", "flash_patch.cpp:N fail to patch new binaries!!"}},
	// 22 blocks of new images on a flash of 21.
	{"ExceedsTheFlash",
	 [](Appliance &a) {
		 a.sb.file(kWorkDir + "/zImage", new_image('k', 12 * B));
		 a.sb.file(kWorkDir + "/rd.bin", new_image('r', 10 * B));
	 },
	 {}, updt::kExitPrepare,
	 {"UPDTInitPatchInfo(N): the binary size exceeds flash size limit(total = 22)",
	  "flash_patch.cpp:N fail to initialize patch info "}},
	{"EntryWithoutADevice",
	 [](Appliance &a) {
		 a.flash.extraEntries.push_back({"Extra", 0x54000, B, 0});
		 a.sb.file(kWorkDir + "/zImage", kKernel);
	 },
	 {}, updt::kExitBackup,
	 {"SzUPDTGetDeviceByName(N): unknown partition name [Extra]", "UPDTBackupOldPartition(N): fail to get device path",
	  "flash_patch.cpp:N fail to backup old patch info "}},
	{"DirectoryUnreadable", [](Appliance &a) { a.kemu += "fail open 1 EIO path=/dev/mtd5 exe=updater\n"; }, {}, updt::kExitFisRead,
	 {"flash_patch.cpp:N fail to get partition info"}},
	// A group update has no backup to move rd.gz's old content from: refused, not erased.
	{"GroupUpdateCannotMoveWithoutBackup", [](Appliance &a) { a.sb.file(kWorkDir + "/zImage", kBigKernel); }, {"-g"},
	 updt::kExitOldReleaseOrPatch,
	 {"UPDTDoPatch(N): no image to write to [rd.gz]: [/volume1/upd@te/b@ckup/mtd_rd.gz] is missing",
	  "flash_patch.cpp:N fail to patch new binaries!!"}},
};

class FlashPatchRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FlashPatchRefusal, NothingIsErased)
{
	const RefusalCase &c = GetParam();
	Appliance a;
	a.kemu += "trace ioctl\n";
	c.setup(a);
	const Bytes before = laid_bytes(a.flash);
	auto r = a.run(c.args);
	EXPECT_EQ(r.status, c.code) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), progress_of(c.code));
	auto log = a.syslog();
	EXPECT_TRUE(in_order(log, c.syslog));
	EXPECT_FALSE(logged_part(log, "Try to Erase"));
	// Only the roll-back (after code 20, without -g) erases, to write each backup back.
	if (c.code != updt::kExitOldReleaseOrPatch || !c.args.empty()) {
		for (auto &p : a.flash.parts)
			EXPECT_EQ(erases_of(a, p.device), 0) << p.device;
	}
	expect_flash(flash_bytes(a), before);
}

INSTANTIATE_TEST_SUITE_P(Table, FlashPatchRefusal, ::testing::ValuesIn(kRefusals),
			 [](const auto &info) { return std::string(info.param.name); });

// ---- retries ----

TEST(FlashPatch, OneFailedStepIsRetried)
{
	const struct {
		const char *fault;
		std::string logged;
	} faults[] = {
		{"fail ioctl 1 EIO path=/dev/mtd1:MEMUNLOCK", "UPDTDoPatch: unlock [/dev/mtd1] fail"},
		{"fail ioctl 1 EIO path=/dev/mtd1:MEMERASE", "UPDTDoPatch: VEXOMTDErasePartition() fail"},
		{"fail write 1 EIO path=/dev/mtd1 exe=updater",
		 "flash_patch.cpp:N(UPDTCopyFile) write file [/dev/mtd1] error: (5) Input/output error."},
		{"fail read 1 EIO path=/dev/mtd1 exe=updater",
		 "flash_patch.cpp:N(UPDTVerifyFile) read file [/dev/mtd1] error: (5) Input/output error."},
	};
	for (auto &f : faults) {
		SCOPED_TRACE(f.fault);
		Appliance a;
		a.kemu += std::string(f.fault) + "\n";
		a.sb.file(kWorkDir + "/zImage", kKernel);
		auto r = a.run({});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(Flash::read(a.sb, "/dev/mtd1") == padded(kKernel, 8 * B));
		EXPECT_TRUE(in_order(a.syslog(), {f.logged, "flash_patch.cpp:N(UPDTDoPatch) Try to Erase MTD Partition(/dev/mtd1), [1/3]...",
						  "UPDTDoPatch: Finish updating [zImage]"}));
	}
}

} // namespace
} // namespace vexo::test::updater
