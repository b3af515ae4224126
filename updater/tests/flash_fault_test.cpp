// The promise of the RedBoot/FIS flash patch of the real updater: a patch or an archive
// placement that fails leaves every partition and the directory as they were. And the work
// directory's name cannot run commands through the patch's command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exit_code.h"
#include "flash_patch_test.hpp"
#include "in_order.hpp"

namespace vexo::test::updater {
namespace {

// ---- the promise: a failed patch leaves the flash as it was ----

struct FaultCase {
	const char *name;
	std::string fault;  // kemu line
	std::string logged; // a line the failure leaves
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
	*os << c.name;
}

// The patch of these cases: zImage one block bigger (taking it from rd.gz, which moves) and a
// new boot loader of the same 3 blocks (1 to spare, against rd.gz's 2); every step of each
// partition fails in turn.
const FaultCase kFaults[] = {
	{"BootLoaderResize", "fail ioctl 1 EIO path=/dev/mtd0:RESIZE", "UPDTDoPatch: VEXOMTDModifyPartitionSize() fail"},
	{"BootLoaderUnlock", "fail ioctl 1 EIO count=3 path=/dev/mtd0:MEMUNLOCK",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [RedBoot] 3 counts failed ..."},
	{"BootLoaderEntry", "fail ioctl 1 EIO path=/dev/mtd5:FISENTRY", "UPDTDoPatch: VEXOMTDModifyFISEntry() fail"},
	{"KernelResize", "fail ioctl 1 EIO path=/dev/mtd1:RESIZE", "UPDTDoPatch: VEXOMTDModifyPartitionSize() fail"},
	{"KernelErase", "fail ioctl 1 EIO count=3 path=/dev/mtd1:MEMERASE",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [zImage] 3 counts failed ..."},
	{"KernelWrite", "fail write 1 EIO count=3 path=/dev/mtd1 exe=updater",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [zImage] 3 counts failed ..."},
	{"KernelVerify", "fail read 1 EIO count=3 path=/dev/mtd1 exe=updater",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [zImage] 3 counts failed ..."},
	{"KernelEntry", "fail ioctl 2 EIO path=/dev/mtd5:FISENTRY", "UPDTDoPatch: VEXOMTDModifyFISEntry() fail"},
	{"RamdiskResize", "fail ioctl 1 EIO path=/dev/mtd2:RESIZE", "UPDTDoPatch: VEXOMTDModifyPartitionSize() fail"},
	{"RamdiskErase", "fail ioctl 1 EIO count=3 path=/dev/mtd2:MEMERASE",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [rd.gz] 3 counts failed ..."},
	{"RamdiskWrite", "fail write 1 EIO count=3 path=/dev/mtd2 exe=updater",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [rd.gz] 3 counts failed ..."},
	{"RamdiskVerify", "fail read 1 EIO count=3 path=/dev/mtd2 exe=updater",
	 "flash_patch.cpp:N(UPDTDoPatch) Try to Update [rd.gz] 3 counts failed ..."},
	{"RamdiskEntry", "fail ioctl 3 EIO path=/dev/mtd5:FISENTRY", "UPDTDoPatch: VEXOMTDModifyFISEntry() fail"},
};

class FlashPatchFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FlashPatchFault, RollBackRestoresEveryPartitionAndTheDirectory)
{
	const FaultCase &c = GetParam();
	Appliance a;
	a.kemu += c.fault + "\n";
	a.sb.file(kWorkDir + "/zImage", kBigKernel);
	a.sb.file(kWorkDir + "/RedBoot.msys", new_image('b', 40000));
	const Bytes before = laid_bytes(a.flash);
	auto r = a.run({});
	EXPECT_EQ(r.status, updt::kExitOldReleaseOrPatch) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), kPatchFailed);
	auto log = a.syslog();
	EXPECT_TRUE(in_order(log, {c.logged, "flash_patch.cpp:N fail to patch new binaries!!"}));
	EXPECT_FALSE(logged_part(log, "UPDTRollBack() fail"));
	expect_flash(flash_bytes(a), before);
	EXPECT_EQ(directory(a), a.flash.entries());
	// A roll-back ends with the backups removed.
	EXPECT_FALSE(a.sb.exists(kBackup));
}

INSTANTIATE_TEST_SUITE_P(Table, FlashPatchFault, ::testing::ValuesIn(kFaults),
			 [](const auto &info) { return std::string(info.param.name); });

// ---- a failed archive placement rolls the patched flash back ----

struct PlacementFault {
	const char *name;
	std::vector<std::string> args;
	std::string archive; // hda1.tgz's bytes; empty: a real xz archive
	std::string space;   // the volume's statfs line; empty: the sample's 10 GB
	std::string fault;   // kemu line
	std::string logged;
};

void PrintTo(const PlacementFault &c, std::ostream *os)
{
	*os << c.name;
}

const PlacementFault kPlacementFaults[] = {
	{"CorruptArchive", {}, "not an xz stream", "", "", "placement.cpp:N Decompress hda1.tgz to VexoUpgrade.tar"},
	{"VolumeFullUnderDecompress", {"-x"}, "", "statfs /volume1 bsize=1024 blocks=8192 bfree=8192 bavail=8192\n",
	 "fail write 1 ENOSPC path=/volume1/VexoUpgrade.tar exe=xz\n", "placement.cpp:N Decompress hda1.tgz to VexoUpgrade.tar"},
	{"MoveFails", {}, "", "statfs /volume1 bsize=1024 blocks=8192 bfree=8192 bavail=8192\n", "fail rename 1 EIO exe=mv\n",
	 "placement.cpp:N Move hda1.tgz to VexoUpgrade.tar.gz"},
};

class FlashPlacementFault : public ::testing::TestWithParam<PlacementFault> {};

TEST_P(FlashPlacementFault, EndsWith26AndTheFlashAsItWas)
{
	const PlacementFault &c = GetParam();
	Appliance a;
	a.sb.file(kWorkDir + "/zImage", kKernel);
	a.kemu = (c.space.empty() ? a.kemu : c.space) + c.fault;
	if (c.archive.empty()) {
		a.sb.file("/archive/root/VERSION", std::string(4096, 'v'));
		const auto made = a.sb.run({"/bin/sh", "-c", "tar -cf - -C /archive root | xz > " + kWorkDir + "/hda1.tgz"});
		ASSERT_EQ(made.status, 0) << made.err;
	} else {
		a.sb.file(kWorkDir + "/hda1.tgz", c.archive);
	}
	const Bytes before = laid_bytes(a.flash);
	auto r = a.run(c.args);
	EXPECT_EQ(r.status, updt::kExitArchive) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), "C:-26:      ");
	EXPECT_TRUE(in_order(a.syslog(), {"flash_patch.cpp:N(UPDTDoPatch) Try to Write MTD Partition(/dev/mtd1), [0/3]...", c.logged,
					  "placement.cpp:N Fail to move/extract hda1 and packages!!"}));
	expect_flash(flash_bytes(a), before);
	EXPECT_EQ(directory(a), a.flash.entries());
	EXPECT_FALSE(a.sb.exists("/volume1/VexoUpgrade.tar"));
	EXPECT_FALSE(a.sb.exists("/volume1/VexoUpgrade.tar.gz"));
}

INSTANTIATE_TEST_SUITE_P(Table, FlashPlacementFault, ::testing::ValuesIn(kPlacementFaults),
			 [](const auto &info) { return std::string(info.param.name); });

// ---- a roll-back that fails keeps the backups, and the next run starts from them ----

// The patch fails at rd.gz, and the roll-back cannot write zImage back: the backups (with the
// mark of an unsettled patch) are all that is left of the old flash. The next run restores the
// flash from them before it reads the directory, then patches it as a first run would.
TEST(FlashPatch, FailedRollBackKeepsTheBackupsForTheNextRun)
{
	Appliance a;
	a.sb.file(kWorkDir + "/zImage", kBigKernel);
	const std::string plain = a.kemu;
	a.kemu += "fail write 1 EIO count=3 path=/dev/mtd2 exe=updater\nfail write 1 EIO path=/dev/mtd1 exe=dd\n";
	auto r = a.run({});
	EXPECT_EQ(r.status, updt::kExitOldReleaseOrPatch) << r.err;
	EXPECT_TRUE(in_order(a.syslog(), {"flash_patch.cpp:N fail to patch new binaries!!", "updater.cpp:N UPDTRollBack() fail"}));
	EXPECT_TRUE(a.sb.exists(kBackup + "/patching"));
	EXPECT_TRUE(a.sb.exists(kBackup + "/mtd_zImage"));

	a.kemu = plain;
	auto again = a.run({});
	EXPECT_EQ(again.status, 0) << again.err;
	EXPECT_TRUE(in_order(a.syslog(), {"UPDTResumeFlashPatch(N): restoring [zImage]",
					  "UPDTDoPatch(N): NEED RESIZE THE PARTITION", "UPDTDoPatch: Finish updating [rd.gz]"}));
	Bytes want = laid_bytes(a.flash);
	want["/dev/mtd1"] = padded(kBigKernel, 9 * B);
	want["/dev/mtd2"] = padded(a.flash.part("rd.gz").data, 5 * B);
	want.erase("/dev/mtd5");
	expect_flash(flash_bytes(a), want);
	EXPECT_EQ(directory(a), (std::vector<FisEntry>{{"RedBoot", 0, 4 * B, 40000},
						       {"zImage", 0x10000, 9 * B, 8 * B + 1},
						       {"rd.gz", 0x34000, 5 * B, 50000},
						       {"vendor", 0x48000, B, 100},
						       {"RedBoot Config", 0x4C000, B, 4096},
						       {"FIS Directory", 0x50000, B, 0}}));
	EXPECT_FALSE(a.sb.exists(kBackup));
}

// ---- the end of a run that patched the flash ----

// The settings migrations read the installed VERSION as the analysis did: a record with a long
// line (100 bytes) that the analysis accepts starts the migrations, and the run completes.
TEST(FlashPatch, ALongVersionLineIsReadAlikeByTheAnalysisAndTheMigrations)
{
	Appliance a;
	set_key(a.installed, "buildnumber", std::string(81, '0') + "5004");
	ASSERT_EQ(("buildnumber=\"" + a.installed.back().second + "\"\n").size(), 100u);
	a.sb.file(kWorkDir + "/zImage", kKernel);
	auto r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), kAfterFlash);
	EXPECT_TRUE(in_order(a.syslog(), {"updater_steps.cpp:N orgBuildNumber = 5004, newBuildNumber=5010",
					  "migration.cpp:N Original info before upgrade, kyrversion: 5004, smallfixnumber: -1, event: all"}));
	EXPECT_FALSE(a.sb.exists(kBackup));
}

// A run that ends before the settings migration without an error (the installed VERSION lost its
// build on the way, here through the boot-loader script) leaves the new flash settled: the next
// run in the same folder does not write the old flash back.
TEST(FlashPatch, ARunThatEndsBeforeTheMigrationsLeavesTheNewFlashSettled)
{
	Appliance a;
	a.sb.file(kWorkDir + "/zImage", kKernel);
	a.sb.file(kWorkDir + "/uboot_do_upd.sh", "sed -i '/^buildnumber=/d' /etc.defaults/VERSION\n", 0644);
	auto r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress").substr(0, 4), "C:0:");
	EXPECT_TRUE(logged_part(a.syslog(), "the update ended before the settings migration: the flash patch stands"));
	EXPECT_TRUE(Flash::read(a.sb, "/dev/mtd1") == padded(kKernel, 8 * B));
	EXPECT_TRUE(a.sb.exists(kBackup + "/mtd_zImage"));
	EXPECT_FALSE(a.sb.exists(kBackup + "/patching"));

	std::filesystem::remove(a.sb.host(kWorkDir + "/zImage"));
	std::filesystem::remove(a.sb.host(kWorkDir + "/uboot_do_upd.sh"));
	auto again = a.run({});
	EXPECT_EQ(again.status, 0) << again.err;
	EXPECT_FALSE(logged_part(a.syslog(), "did not finish"));
	EXPECT_TRUE(Flash::read(a.sb, "/dev/mtd1") == padded(kKernel, 8 * B));
	EXPECT_FALSE(a.sb.exists(kBackup));
}

// ---- outside names in command lines ----

// The work directory comes from the program's own path; shell text in it stays text.
TEST(FlashPatch, WorkDirectoryNameCannotRunCommands)
{
	Appliance a;
	const std::string dir = "/volume1/upd@te'$(touch /tmp/pwned)'\"`touch /tmp/pwned2`\"";
	a.argv0 = dir + "/updater";
	a.sb.file(dir + "/VERSION", kv_text(a.upgrade));
	a.sb.file(dir + "/zImage", kKernel);
	a.sb.file(dir + "/RedBoot.msys", new_image('b', 30000));
	a.sb.fake("/bin/rm");
	auto r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_FALSE(a.sb.exists("/tmp/pwned"));
	EXPECT_FALSE(a.sb.exists("/tmp/pwned2"));
	EXPECT_TRUE(Flash::read(a.sb, "/dev/mtd1") == padded(kKernel, 8 * B));
	EXPECT_TRUE(Flash::read(a.sb, "/dev/mtd0") == padded(new_image('b', 30000), 4 * B));
	EXPECT_TRUE(a.sb.exists(dir + "/b@ckup/mtd_RedBoot Config"));
}

} // namespace
} // namespace vexo::test::updater
