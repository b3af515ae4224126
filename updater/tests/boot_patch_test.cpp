// The boot-partition image patch of the real updater, in an appliance root (boot_appliance.hpp):
// the main path of each kind, a reinstall, and a failure sweep over every step.
#include "exit_code.h"
#include "boot_appliance.hpp"

namespace vexo::test::updater {
namespace {

class BootPatch : public ::testing::TestWithParam<Kind> {};

// A whole upgrade: the boot patch, the system archive decompressed onto the volume, the
// completion.
TEST_P(BootPatch, InstallsTheNewImagesAndTheirChecksumList)
{
	BootAppliance b(GetParam());
	b.lay();
	b.laid = true;
	b.a.sb.file("/archive/root/VERSION", "new\n");
	const auto made = b.a.sb.run({"/bin/sh", "-c",
				      "tar -cf /volume1/expected.tar -C /archive root && xz -c /volume1/expected.tar > " +
					      kWorkDir + "/hda1.tgz"});
	ASSERT_EQ(made.status, 0) << made.err;
	auto r = b.run();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(b.a.sb.read("/volume1/VexoUpgrade.tar"), b.a.sb.read("/volume1/expected.tar"));
	EXPECT_EQ(b.a.log_texts().back(), "Congratulation!! The update has been completed!!");
	EXPECT_EQ(differ(b.state(), b.upgraded()), std::vector<std::string>{});
	// The images replaced and the list are kept on the volume.
	const std::string backup = "/volume1/vexob@ckup/";
	EXPECT_EQ(b.a.sb.read(backup + "zImage"), kOldKernel);
	EXPECT_EQ(b.a.sb.read(backup + b.ramdisk()), kOldRamdisk);
	EXPECT_EQ(b.a.sb.read(backup + "vendor"), kOldVendor);
	EXPECT_EQ(b.a.sb.read(backup + "checksum.vexo"), b.old_list());
	// Nothing of the run is left under /tmp but the progress file, the checksum scratch and the
	// named locks' folder (the migrations set the zone under the settings lock).
	for (auto &e : std::filesystem::directory_iterator(b.a.sb.host("/tmp")))
		EXPECT_TRUE(e.path().filename() == "update.progress" || e.path().filename() == "bootmnt" ||
			    e.path().filename() == "cksum.tmp" || e.path().filename() == "page" ||
			    e.path().filename() == "lock")
			<< e.path();
	const auto log = b.a.syslog();
	switch (GetParam()) {
	case Kind::Usb:
		// The partition is released and mounted again, 5 seconds apart, before the check.
		EXPECT_EQ(b.sleeps(), std::vector<std::string>{"sleep 5"});
		EXPECT_TRUE(in_order(log, {"updater.cpp:N The VexoBoot partitions exist.",
					   "boot_patch.cpp:N file [zImage] is being copied to [/tmp/bootmnt]",
					   "boot_patch.cpp:N file [/tmp/bootmnt/zImage] process done.",
					   "boot_patch.cpp:N file [rd.bin] is being copied to [/tmp/bootmnt]",
					   "boot_patch.cpp:N file [/tmp/bootmnt/rd.gz] process done."}));
		// "C" 0 after the patch; the archive placement of this build ends the run there.
		EXPECT_EQ(b.a.sb.read("/tmp/update.progress"), "R:0:        ");
		break;
	case Kind::Ubi:
		EXPECT_TRUE(b.sleeps().empty());
		EXPECT_EQ(b.a.sb.fake("/usr/vexo/bin/nandwrite").calls().size(), 3u);
		EXPECT_EQ(b.a.sb.read("/tmp/update.progress"), "R:0:        ");
		break;
	case Kind::Emmc:
		// The eMMC patch goes on to the RedBoot/FIS flash.
		EXPECT_TRUE(in_order(log, {"updater.cpp:N The Emmc exist.",
					   "updater.cpp:N This is junior, gszDevMtdPartition=[/dev/mtd5]"}));
		EXPECT_EQ(b.a.sb.read("/tmp/update.progress"), "R:0:        ");
		break;
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, BootPatch, ::testing::Values(Kind::Usb, Kind::Ubi, Kind::Emmc),
			 [](const auto &info) { return std::string(kind_name(info.param)); });

// A reinstall of the same build replaces only the installed images' lines in the partition's
// list; of another build it leaves the list alone. No verification, no pause.
TEST(BootPatchReinstall, ReplacesTheImagesLinesOfTheSameBuildOnly)
{
	for (const char *build : {"5010", "5004"}) {
		SCOPED_TRACE(build);
		BootAppliance b(Kind::Usb);
		const std::string other = "1 5 uboot.env 5 0\n";
		b.a.sb.file("/bootdev/checksum.vexo", cksum_line("zImage", kOldKernel) + other);
		set_key(b.a.installed, "buildnumber", build);
		b.lay();
		b.laid = true;
		b.a.sb.file("/bootdev/checksum.vexo", cksum_line("zImage", kOldKernel) + other);
		auto r = b.run({"-r", "/volume1"});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(b.a.sb.read("/bootdev/zImage"), kNewKernel);
		EXPECT_EQ(b.a.sb.read("/bootdev/checksum.vexo"),
			  std::string(build) == "5010" ? other + cksum_line("zImage", kNewKernel) + cksum_line("rd.gz", kNewRamdisk) +
								 cksum_line("vendor", kNewVendor)
						       : cksum_line("zImage", kOldKernel) + other);
		EXPECT_TRUE(b.sleeps().empty());
	}
}

// ---- failures: each step in turn; the boot volume and the flash stay as they were ----

struct Fault {
	const char *name;
	Kind kind;
	std::function<void(BootAppliance &)> inject;
	int code;
	std::vector<std::string> log; // lines that must appear, in this order
};

void PrintTo(const Fault &f, std::ostream *os)
{
	*os << f.name;
}

// The first call of program whose arguments hold text fails.
std::function<void(BootAppliance &)> fail_call(const std::string &program, const std::string &text)
{
	return [=](BootAppliance &b) { b.a.sb.file("/fail/" + program, text); };
}

// The upgrade's checksum line of zImage does not match its image.
const auto kBadList = [](BootAppliance &b) {
	std::string list = b.a.sb.read(kWorkDir + "/checksum.vexo");
	list[0] = list[0] == '9' ? '8' : '9';
	b.a.sb.file(kWorkDir + "/checksum.vexo", list);
};
const auto kNoRamdisk = [](BootAppliance &b) { std::filesystem::remove(b.a.sb.host(kWorkDir + "/rd.bin")); };
const auto kMountRefused = [](BootAppliance &b) { b.a.kemu += "fail mount 1 EIO\n"; };

const Fault kFaults[] = {
	{"UsbMount", Kind::Usb, kMountRefused, updt::kExitBootVolume, {"boot_patch.cpp:N fail to unlock boot partition"}},
	{"UsbInit", Kind::Usb, kNoRamdisk, updt::kExitPrepare,
	 {"boot_patch.cpp:N Lake of rd.bin for upgrade", "boot_patch.cpp:N fail to initialize patch info"}},
	{"UsbBackup", Kind::Usb, fail_call("cp", "/volume1/vexob@ckup"), updt::kExitBackup,
	 {"boot_patch.cpp:N fail to backup images. cp -f /tmp/bootmnt/zImage /volume1/vexob@ckup",
	  "boot_patch.cpp:N failed to backup images"}},
	{"UsbCopy", Kind::Usb, fail_call("cp", "-f rd.bin "), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N fail to install patch.", "boot_patch.cpp:N failed to install images",
	  "boot_patch.cpp:N Restoring [zImage]",
	  "boot_patch.cpp:N Copying file [/volume1/vexob@ckup/zImage] as [/tmp/bootmnt/zImage], result[0]",
	  "boot_patch.cpp:N Restoring [checksum.vexo]"}},
	{"UsbListCopy", Kind::Usb, fail_call("cp", "-f /tmp/checksum.vexo."), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N failed to install images"}},
	// Five tries, then the backups go back.
	{"UsbVerification", Kind::Usb, kBadList, updt::kExitBootVolume,
	 {"VEXOBootVerifyPatch(N): fail to copy checksum file.", "boot_patch.cpp:N failed to verify images, retry 0",
	  "boot_patch.cpp:N failed to verify images, retry 4", "boot_patch.cpp:N Restoring [zImage]",
	  "updater.cpp:N Failed to accomplish the update! (errno = 21)"}},
	{"UbiMount", Kind::Ubi, fail_call("mount", "ubi0:patch"), updt::kExitBootVolume, {"boot_patch.cpp:N Fail to mount [ubi0:patch]"}},
	{"UbiInit", Kind::Ubi, kNoRamdisk, updt::kExitPrepare, {"boot_patch.cpp:N Fail to initialize patch info"}},
	{"UbiBackup", Kind::Ubi, fail_call("cp", "/volume1/vexob@ckup"), updt::kExitBackup, {"boot_patch.cpp:N failed to backup images"}},
	{"UbiErase", Kind::Ubi, fail_call("flash_erase", "/dev/mtd4"), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N Fail to do command [/usr/vexo/bin/flash_erase /dev/mtd4 0 0]",
	  "boot_patch.cpp:N Fail to erase MTD [/dev/mtd4]", "boot_patch.cpp:N failed to install images"}},
	{"UbiWrite", Kind::Ubi, fail_call("nandwrite", "/dev/mtd4 rd.bin"), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N Failed do command [/usr/vexo/bin/nandwrite -p /dev/mtd4 rd.bin]",
	  "boot_patch.cpp:N Fail to write [rd.bin] to MTD [/dev/mtd4]", "boot_patch.cpp:N failed to install images"}},
	{"UbiCopy", Kind::Ubi, fail_call("cp", "-f rd.bin "), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N fail to install patch.", "boot_patch.cpp:N failed to install images"}},
	{"UbiListCopy", Kind::Ubi, fail_call("cp", "-f /tmp/checksum.vexo."), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N failed to install images"}},
	// The volume's files fail their list: the end of the run rolls back.
	{"UbiVerification", Kind::Ubi, kBadList, updt::kExitBootVolume,
	 {"VEXOUbifsVolumeVerifyPatch(N): fail to copy checksum file.", "boot_patch.cpp:N failed to verify images"}},
	{"UbiMtdVerification", Kind::Ubi, fail_call("nanddump", "/dev/mtd4"), updt::kExitBootVolume,
	 {"boot_patch.cpp:N Fail to verify MTD image", "boot_patch.cpp:N failed to verify images"}},
	{"EmmcMount", Kind::Emmc, fail_call("mount", "/dev/sda4"), updt::kExitBootVolume, {"boot_patch.cpp:N Fail to mount [/dev/sda4]"}},
	{"EmmcBackup", Kind::Emmc, fail_call("cp", "/volume1/vexob@ckup"), updt::kExitBackup, {"boot_patch.cpp:N failed to backup images"}},
	{"EmmcCopy", Kind::Emmc, fail_call("cp", "-f rd.bin "), updt::kExitSpaceOrInstall, {"boot_patch.cpp:N failed to install images"}},
	{"EmmcListCopy", Kind::Emmc, fail_call("cp", "-f /tmp/checksum.vexo."), updt::kExitSpaceOrInstall,
	 {"boot_patch.cpp:N failed to install images"}},
	{"EmmcVerification", Kind::Emmc, kBadList, updt::kExitBootVolume,
	 {"VEXOBootVerifyPatch(N): fail to copy checksum file.", "boot_patch.cpp:N failed to verify images"}},
};

class BootPatchFault : public ::testing::TestWithParam<Fault> {};

TEST_P(BootPatchFault, LeavesTheBootImagesAsTheyWere)
{
	const Fault &f = GetParam();
	BootAppliance b(f.kind);
	b.lay();
	b.laid = true;
	f.inject(b);
	auto r = b.run();
	EXPECT_EQ(r.status, f.code) << r.err;
	const std::string progress = b.a.sb.read("/tmp/update.progress");
	EXPECT_EQ(progress.rfind("P:-" + std::to_string(f.code) + ":", 0), 0u) << progress;
	EXPECT_EQ(differ(b.state(), b.original()), std::vector<std::string>{});
	EXPECT_TRUE(in_order(b.a.syslog(), f.log));
	// The boot volume is not left mounted.
	EXPECT_FALSE(b.a.sb.exists("/tmp/bootmnt/zImage"));
}

INSTANTIATE_TEST_SUITE_P(Steps, BootPatchFault, ::testing::ValuesIn(kFaults),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The boot volume's mount point lies in the world-writable /tmp: a link planted there is not
// mounted through (the images would land wherever it points), nor is a FIFO; the boot volume
// stays as it was.
TEST(BootPatchMountPoint, PlantedLinkOrFifoIsRefused)
{
	for (Kind kind : {Kind::Ubi, Kind::Emmc}) {
		for (const bool fifo : {false, true}) {
			SCOPED_TRACE(std::string(kind_name(kind)) + (fifo ? " fifo" : " link"));
			BootAppliance b(kind);
			b.lay();
			b.laid = true;
			b.a.sb.dir("/etc/victim");
			b.a.lay();
			auto r = b.a.sb.run({"/bin/sh", "-c",
					     std::string(fifo ? "mkfifo /tmp/bootmnt" : "ln -s /etc/victim /tmp/bootmnt") +
						     " && exec " + kProgram});
			EXPECT_NE(r.status, 0) << r.err;
			EXPECT_EQ(differ(b.state(), b.original()), std::vector<std::string>{});
			EXPECT_TRUE(std::filesystem::is_empty(b.a.sb.host("/etc/victim")));
			EXPECT_TRUE(in_order(b.a.syslog(), {fifo ? "updater_steps.cpp:N Fail to make directory [/tmp/bootmnt]"
							       : "updater_steps.cpp:N /tmp/bootmnt is not a directory, not mounted on"}));
		}
	}
}

} // namespace
} // namespace vexo::test::updater
