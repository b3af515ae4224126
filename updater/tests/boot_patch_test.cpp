// The boot-partition image patch of the real updater, in an appliance root: a dedicated boot
// device (the boot lock's mount), a UBI volume with its images also raw in NAND MTD partitions,
// and an eMMC partition. The boot volume's files live in /bootdev and show at /tmp/bootmnt only
// while mounted (the kernel emulation's mounts); the MTD partitions are emulated flash.
//
// Every program the patch runs is wrapped: it counts as a step, can be made to fail at its
// first call whose arguments hold a given text (the failure sweep), and can kill the updater
// once it has run (the SIGKILL sweep).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appliance.hpp"
#include "testkit/crc32.hpp"

namespace {

using namespace updater_test;
using testkit::Sandbox;

enum class Kind { Usb, Ubi, Emmc };

const char *kind_name(Kind k)
{
	return k == Kind::Usb ? "Usb" : k == Kind::Ubi ? "Ubi" : "Emmc";
}

// Images of the installed system and of the upgrade; sizes not aligned to flash pages.
const std::string kOldKernel = "old kernel " + std::string(5000, 'k');
const std::string kNewKernel = "new kernel " + std::string(6100, 'K');
const std::string kOldRamdisk = "old ramdisk " + std::string(3000, 'r');
const std::string kNewRamdisk = "new ramdisk " + std::string(4100, 'R');
const std::string kOldVendor = "old vendor " + std::string(700, 'v');
const std::string kNewVendor = "new vendor " + std::string(900, 'V');

constexpr size_t kMtdSize = 4 * 16384;
const char *const kMtdDevices[] = {"/dev/mtd3", "/dev/mtd4", "/dev/mtd5"};

// The checksum line of a file whose 4-byte sample is taken at offset 0.
std::string cksum_line(const std::string &name, const std::string &content)
{
	int sum = 0;
	for (size_t i = 0; i < 4 && i < content.size(); i++)
		sum += static_cast<unsigned char>(content[i]);
	const std::string size = std::to_string(content.size());
	return std::to_string(testkit::crc32::of(content)) + " " + size + " " + name + " " + size + " " +
	       std::to_string(sum) + "\n";
}

// Raw flash holding an image: the image, then erased bytes.
std::string flash_of(const std::string &image)
{
	return image + std::string(kMtdSize - image.size(), '\xff');
}

// A wrapper script around a program (real: the command that runs it, with "$@").
std::string wrapper(const std::string &name, const std::string &real, const std::string &torn = "")
{
	return "step=$(( $(cat /steps 2>/dev/null || echo 0) + 1 )); echo $step > /steps\n"
	       "if [ -f /fail/" + name + " ] && pat=$(cat /fail/" + name + ") && case \" $* \" in *\"$pat\"*) true;; *) false;; esac; then\n"
	       "  /.host/usr/bin/rm -f /fail/" + name + "\n" + torn +
	       "  exit 1\n"
	       "fi\n" +
	       real + "\n"
	       "rc=$?\n"
	       "if [ \"$step\" = \"$(cat /kill_at 2>/dev/null)\" ]; then\n"
	       "  p=$$\n"
	       "  while [ \"$p\" -gt 1 ]; do\n"
	       "    if [ \"$(cat /proc/$p/comm)\" = updater ]; then kill -9 \"$p\"; break; fi\n"
	       "    p=$(cut -d' ' -f4 /proc/$p/stat)\n"
	       "  done\n"
	       "fi\n"
	       "exit $rc\n";
}

struct BootAppliance {
	Kind kind;
	Appliance a;

	explicit BootAppliance(Kind k) : kind(k) {}

	// The name the partition keeps the ramdisk under, the name the upgrade's list gives it.
	std::string ramdisk() const { return kind == Kind::Ubi ? "rd.bin" : "rd.gz"; }
	std::string old_list() const
	{
		return cksum_line("zImage", kOldKernel) + cksum_line(ramdisk(), kOldRamdisk) + cksum_line("vendor", kOldVendor);
	}
	std::string new_list() const
	{
		return cksum_line("zImage", kNewKernel) + cksum_line(ramdisk(), kNewRamdisk) + cksum_line("vendor", kNewVendor);
	}

	void lay()
	{
		Sandbox &sb = a.sb;
		switch (kind) {
		case Kind::Usb:
			sb.proc_file("/proc/sys/kernel/vexo_dyn_module", "1\n");
			sb.proc_file("/proc/sys/kernel/vexo_install_flag", "0\n");
			sb.dev_file("/dev/vexoboot2", "");
			a.kemu += "mount /dev/vexoboot2 ext2 0 dir=/bootdev\ncounter /proc/sys/kernel/vexo_install_flag\n";
			break;
		case Kind::Ubi:
			a.platform.emplace_back("support_ubifs_volume", "yes");
			a.part1 = "";
			a.kemu += "mount ubi0:patch ubifs 0 dir=/bootdev\n";
			for (size_t i = 0; i < 3; i++) {
				sb.dev_file(kMtdDevices[i], flash_of(i == 0 ? kOldKernel : i == 1 ? kOldRamdisk : kOldVendor));
				a.kemu += std::string("mtd ") + kMtdDevices[i] + " erase=16384 write=512 type=nand\n";
			}
			break;
		case Kind::Emmc:
			a.platform.emplace_back("support_emmc_boot", "yes");
			a.kemu += "mount /dev/sda4 auto 0 dir=/bootdev\n";
			break;
		}
		a.kemu += "sleep skip\ntrace sleep\n";
		sb.file("/bootdev/zImage", kOldKernel);
		sb.file("/bootdev/" + ramdisk(), kOldRamdisk);
		sb.file("/bootdev/vendor", kOldVendor);
		sb.file("/bootdev/checksum.vexo", old_list());
		sb.file(kWorkDir + "/zImage", kNewKernel);
		sb.file(kWorkDir + "/rd.bin", kNewRamdisk);
		sb.file(kWorkDir + "/vendor", kNewVendor);
		sb.file(kWorkDir + "/checksum.vexo", new_list() + cksum_line("hda1.tgz", "not a boot image"));
		sb.dir("/fail");

		for (const char *p : {"cp", "grep", "mkdir", "sync", "mv", "dd"})
			sb.fake(std::string("/usr/bin/") + p)
				.script(wrapper(p, std::string("/.host/usr/bin/") + p + " \"$@\"",
						std::string(p) == "cp" ? "  src=$2 dst=$3; [ -d \"$dst\" ] && dst=\"$dst/${src##*/}\"; head -c 7 \"$src\" > \"$dst\"\n" : ""));
		sb.fake("/usr/bin/cksum")
			.script(wrapper("cksum", "if [ \"$1\" = -o ]; then '" + testkit::cksum_program() +
							 "' \"$@\"; else /.host/usr/bin/cksum \"$@\"; fi"));
		for (const char *t : {"flash_erase", "nandwrite", "nanddump"})
			sb.fake(std::string("/usr/vexo/bin/") + t)
				.script(wrapper(t, "'" + testkit::flash_tool_program(t) + "' \"$@\"",
						std::string(t) == "nandwrite" ? "  head -c 512 \"$3\" > /tmp/page; '" + testkit::flash_tool_program(t) + "' -p \"$2\" /tmp/page\n" : ""));
		sb.fake("/bin/mount").script(wrapper("mount", std::string("'") + MOUNT_HELPER + "' mount \"$@\""));
		sb.fake("/bin/umount").script(wrapper("umount", std::string("'") + MOUNT_HELPER + "' umount \"$@\""));
	}

	testkit::RunResult run(const std::vector<std::string> &args = {})
	{
		if (!laid) {
			lay();
			laid = true;
		}
		return a.run(args);
	}

	// The next start of the appliance after an abrupt stop: what stayed mounted is released
	// (the boot volume holds what was written to it), the boot lock is free again.
	void reboot() { a.sb.run({MOUNT_HELPER, "umount", "/tmp/bootmnt"}); }

	// Every file of the boot volume and, on the UBI model, every MTD partition.
	std::map<std::string, std::string> state() const
	{
		std::map<std::string, std::string> s;
		for (auto &e : std::filesystem::directory_iterator(a.sb.host("/bootdev")))
			s["/bootdev/" + e.path().filename().string()] = a.sb.read("/bootdev/" + e.path().filename().string());
		if (kind == Kind::Ubi)
			for (const char *d : kMtdDevices)
				s[d] = a.sb.read(std::string("/.testkit") + d);
		return s;
	}

	// The boot volume and flash before the upgrade (or after it, upgraded set).
	std::map<std::string, std::string> images(bool upgraded) const
	{
		const std::string &kernel = upgraded ? kNewKernel : kOldKernel, &rd = upgraded ? kNewRamdisk : kOldRamdisk,
				  &vendor = upgraded ? kNewVendor : kOldVendor;
		std::map<std::string, std::string> s = {{"/bootdev/zImage", kernel},
							{"/bootdev/" + ramdisk(), rd},
							{"/bootdev/vendor", vendor},
							{"/bootdev/checksum.vexo", upgraded ? new_list() : old_list()}};
		if (kind == Kind::Ubi) {
			s["/dev/mtd3"] = flash_of(kernel);
			s["/dev/mtd4"] = flash_of(rd);
			s["/dev/mtd5"] = flash_of(vendor);
		}
		return s;
	}
	std::map<std::string, std::string> original() const { return images(false); }
	std::map<std::string, std::string> upgraded() const { return images(true); }

	std::vector<std::string> sleeps() const
	{
		std::vector<std::string> out;
		for (auto &l : a.sb.kemu_trace())
			if (l.rfind("sleep ", 0) == 0)
				out.push_back(l);
		return out;
	}

	bool laid = false;
};

// The entries in which two states differ (the states are too large to print).
std::vector<std::string> differ(const std::map<std::string, std::string> &got, const std::map<std::string, std::string> &want)
{
	std::vector<std::string> out;
	for (auto &[k, v] : want)
		if (!got.count(k) || got.at(k) != v)
			out.push_back(k);
	for (auto &[k, v] : got)
		if (!want.count(k))
			out.push_back(k + " (not wanted)");
	return out;
}

// ---- the main path of each kind ----

class BootPatch : public ::testing::TestWithParam<Kind> {};

TEST_P(BootPatch, InstallsTheNewImagesAndTheirChecksumList)
{
	BootAppliance b(GetParam());
	auto r = b.run();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(differ(b.state(), b.upgraded()), std::vector<std::string>{});
	// The images replaced and the list are kept on the volume.
	const std::string backup = "/volume1/vexob@ckup/";
	EXPECT_EQ(b.a.sb.read(backup + "zImage"), kOldKernel);
	EXPECT_EQ(b.a.sb.read(backup + b.ramdisk()), kOldRamdisk);
	EXPECT_EQ(b.a.sb.read(backup + "vendor"), kOldVendor);
	EXPECT_EQ(b.a.sb.read(backup + "checksum.vexo"), b.old_list());
	// Nothing of the run is left under /tmp but the progress file and the checksum scratch.
	for (auto &e : std::filesystem::directory_iterator(b.a.sb.host("/tmp")))
		EXPECT_TRUE(e.path().filename() == "update.progress" || e.path().filename() == "bootmnt" ||
			    e.path().filename() == "cksum.tmp" || e.path().filename() == "page")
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
		EXPECT_EQ(b.a.sb.read("/tmp/update.progress"), "C:0:        ");
		break;
	case Kind::Ubi:
		EXPECT_TRUE(b.sleeps().empty());
		EXPECT_EQ(b.a.sb.fake("/usr/vexo/bin/nandwrite").calls().size(), 3u);
		EXPECT_EQ(b.a.sb.read("/tmp/update.progress"), "C:0:        ");
		break;
	case Kind::Emmc:
		// The eMMC patch goes on to the RedBoot/FIS flash, which this build ends the run at.
		EXPECT_TRUE(in_order(log, {"updater.cpp:N The Emmc exist.",
					   "updater.cpp:N This is junior, gszDevMtdPartition=[/dev/mtd5]"}));
		EXPECT_EQ(b.a.sb.read("/tmp/update.progress"), "P:0:        ");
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
	{"UsbMount", Kind::Usb, kMountRefused, 21, {"boot_patch.cpp:N fail to unlock boot partition"}},
	{"UsbInit", Kind::Usb, kNoRamdisk, 19,
	 {"boot_patch.cpp:N Lake of rd.bin for upgrade", "boot_patch.cpp:N fail to initialize patch info"}},
	{"UsbBackup", Kind::Usb, fail_call("cp", "/volume1/vexob@ckup"), 15,
	 {"boot_patch.cpp:N fail to backup images. cp -f /tmp/bootmnt/zImage /volume1/vexob@ckup",
	  "boot_patch.cpp:N failed to backup images"}},
	{"UsbCopy", Kind::Usb, fail_call("cp", "-f rd.bin "), 16,
	 {"boot_patch.cpp:N fail to install patch.", "boot_patch.cpp:N failed to install images",
	  "boot_patch.cpp:N Restoring [zImage]",
	  "boot_patch.cpp:N Copying file [/volume1/vexob@ckup/zImage] as [/tmp/bootmnt/zImage], result[0]",
	  "boot_patch.cpp:N Restoring [checksum.vexo]"}},
	{"UsbListCopy", Kind::Usb, fail_call("cp", "-f /tmp/checksum.vexo."), 16,
	 {"boot_patch.cpp:N failed to install images"}},
	// Five tries, then the backups go back.
	{"UsbVerification", Kind::Usb, kBadList, 21,
	 {"VEXOBootVerifyPatch(N): fail to copy checksum file.", "boot_patch.cpp:N failed to verify images, retry 0",
	  "boot_patch.cpp:N failed to verify images, retry 4", "boot_patch.cpp:N Restoring [zImage]",
	  "updater.cpp:N Failed to accomplish the update! (errno = 21)"}},
	{"UbiMount", Kind::Ubi, fail_call("mount", "ubi0:patch"), 21, {"boot_patch.cpp:N Fail to mount [ubi0:patch]"}},
	{"UbiInit", Kind::Ubi, kNoRamdisk, 19, {"boot_patch.cpp:N Fail to initialize patch info"}},
	{"UbiBackup", Kind::Ubi, fail_call("cp", "/volume1/vexob@ckup"), 15, {"boot_patch.cpp:N failed to backup images"}},
	{"UbiErase", Kind::Ubi, fail_call("flash_erase", "/dev/mtd4"), 16,
	 {"boot_patch.cpp:N Fail to do command [/usr/vexo/bin/flash_erase /dev/mtd4 0 0]",
	  "boot_patch.cpp:N Fail to erase MTD [/dev/mtd4]", "boot_patch.cpp:N failed to install images"}},
	{"UbiWrite", Kind::Ubi, fail_call("nandwrite", "/dev/mtd4 rd.bin"), 16,
	 {"boot_patch.cpp:N Failed do command [/usr/vexo/bin/nandwrite -p /dev/mtd4 rd.bin]",
	  "boot_patch.cpp:N Fail to write [rd.bin] to MTD [/dev/mtd4]", "boot_patch.cpp:N failed to install images"}},
	{"UbiCopy", Kind::Ubi, fail_call("cp", "-f rd.bin "), 16,
	 {"boot_patch.cpp:N fail to install patch.", "boot_patch.cpp:N failed to install images"}},
	{"UbiListCopy", Kind::Ubi, fail_call("cp", "-f /tmp/checksum.vexo."), 16,
	 {"boot_patch.cpp:N failed to install images"}},
	// The volume's files fail their list: the end of the run rolls back.
	{"UbiVerification", Kind::Ubi, kBadList, 21,
	 {"VEXOUbifsVolumeVerifyPatch(N): fail to copy checksum file.", "boot_patch.cpp:N failed to verify images"}},
	{"UbiMtdVerification", Kind::Ubi, fail_call("nanddump", "/dev/mtd4"), 21,
	 {"boot_patch.cpp:N Fail to verify MTD image", "boot_patch.cpp:N failed to verify images"}},
	{"EmmcMount", Kind::Emmc, fail_call("mount", "/dev/sda4"), 21, {"boot_patch.cpp:N Fail to mount [/dev/sda4]"}},
	{"EmmcBackup", Kind::Emmc, fail_call("cp", "/volume1/vexob@ckup"), 15, {"boot_patch.cpp:N failed to backup images"}},
	{"EmmcCopy", Kind::Emmc, fail_call("cp", "-f rd.bin "), 16, {"boot_patch.cpp:N failed to install images"}},
	{"EmmcListCopy", Kind::Emmc, fail_call("cp", "-f /tmp/checksum.vexo."), 16,
	 {"boot_patch.cpp:N failed to install images"}},
	{"EmmcVerification", Kind::Emmc, kBadList, 21,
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

// ---- SIGKILL at each step: a second run of the same upgrade completes, or nothing changed ----

class BootPatchKill : public ::testing::TestWithParam<Kind> {};

TEST_P(BootPatchKill, ASecondRunCompletesOrTheOldSystemStands)
{
	BootAppliance ref(GetParam());
	auto r = ref.run();
	ASSERT_EQ(r.status, 0) << r.err;
	const int steps = std::stoi(ref.a.sb.read("/steps"));
	ASSERT_GT(steps, 5);
	for (int k = 1; k <= steps; k++) {
		SCOPED_TRACE("killed after step " + std::to_string(k));
		BootAppliance b(GetParam());
		b.lay();
		b.laid = true;
		b.a.sb.file("/kill_at", std::to_string(k));
		auto first = b.run();
		EXPECT_EQ(first.status, 128 + 9) << first.err;
		b.reboot();
		b.a.sb.file("/kill_at", "");
		auto second = b.run();
		const auto got = b.state();
		EXPECT_TRUE((second.status == 0 && got == b.upgraded()) || got == b.original())
			<< "second run " << second.status << ", differs from the upgrade in "
			<< ::testing::PrintToString(differ(got, b.upgraded())) << ", from the original in "
			<< ::testing::PrintToString(differ(got, b.original()));
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, BootPatchKill, ::testing::Values(Kind::Usb, Kind::Ubi, Kind::Emmc),
			 [](const auto &info) { return std::string(kind_name(info.param)); });

} // namespace
