// The boot-partition image patch's appliance for the updater's tests: a dedicated boot
// device (the boot lock's mount), a UBI volume with its images also raw in NAND MTD partitions,
// or an eMMC partition. The boot volume's files live in /bootdev and show at /tmp/bootmnt only
// while mounted (the kernel emulation's mounts); the MTD partitions are emulated flash.
//
// Every program the patch runs is wrapped: it counts as a step (numbered in /steps, listed as
// "step <n> <program> <arguments>" in /steps.trace), can be made to fail at its first call whose
// arguments hold a given text (the failure sweep), and can kill the updater once it has run (the
// SIGKILL sweep).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appliance.hpp"
#include "testkit/crc32.hpp"

namespace vexo::test::updater {

using testkit::Sandbox;


enum class Kind { Usb, Ubi, Emmc };

inline const char *kind_name(Kind k)
{
	return k == Kind::Usb ? "Usb" : k == Kind::Ubi ? "Ubi" : "Emmc";
}

// Images of the installed system and of the upgrade; sizes not aligned to flash pages.
inline const std::string kOldKernel = "old kernel " + std::string(5000, 'k');
inline const std::string kNewKernel = "new kernel " + std::string(6100, 'K');
inline const std::string kOldRamdisk = "old ramdisk " + std::string(3000, 'r');
inline const std::string kNewRamdisk = "new ramdisk " + std::string(4100, 'R');
inline const std::string kOldVendor = "old vendor " + std::string(700, 'v');
inline const std::string kNewVendor = "new vendor " + std::string(900, 'V');

inline constexpr size_t kMtdSize = 4 * 16384;
inline const char *const kMtdDevices[] = {"/dev/mtd3", "/dev/mtd4", "/dev/mtd5"};

// The checksum line of a file whose 4-byte sample is taken at offset 0.
inline std::string cksum_line(const std::string &name, const std::string &content)
{
	int sum = 0;
	for (size_t i = 0; i < 4 && i < content.size(); i++)
		sum += static_cast<unsigned char>(content[i]);
	const std::string size = std::to_string(content.size());
	return std::to_string(testkit::crc32::of(content)) + " " + size + " " + name + " " + size + " " +
	       std::to_string(sum) + "\n";
}

// Raw flash holding an image: the image, then erased bytes.
inline std::string flash_of(const std::string &image)
{
	return image + std::string(kMtdSize - image.size(), '\xff');
}

// A wrapper script around a program (real: the command that runs it, with "$@"). Every step
// reads its files with the shell's own read: a process started on every step would make the
// sweeps, which run the whole patch for each step, several times slower.
inline std::string wrapper(const std::string &name, const std::string &real, const std::string &torn = "")
{
	return "step=0; [ -f /steps ] && read -r step < /steps; step=$((step + 1)); echo $step > /steps; echo \"step $step " + name + " $*\" >> /steps.trace\n"
	       "if [ -f /fail/" + name + " ] && pat=$(cat /fail/" + name + ") && case \" $* \" in *\"$pat\"*) true;; *) false;; esac; then\n"
	       "  /.host/usr/bin/rm -f /fail/" + name + "\n" + torn +
	       "  exit 1\n"
	       "fi\n" +
	       real + "\n"
	       "rc=$?\n"
	       "kill_at=; [ -f /kill_at ] && read -r kill_at < /kill_at\n"
	       "if [ \"$step\" = \"$kill_at\" ]; then\n"
	       "  p=$$\n"
	       "  while [ \"$p\" -gt 1 ]; do\n"
	       "    read -r comm < /proc/$p/comm\n"
	       "    if [ \"$comm\" = updater ]; then kill -9 \"$p\"; break; fi\n"
	       "    read -r _ _ _ p _ < /proc/$p/stat\n"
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
			a.flashed = false;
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

		// Unwrapped, the programs run as they are (the kernel emulation's kill rule counts steps
		// without them).
		auto wrap = [this](const std::string &name, const std::string &real, const std::string &torn = "") {
			return wrapped ? wrapper(name, real, torn) : real + "\n";
		};
		if (wrapped)
			for (const char *p : {"cp", "grep", "mkdir", "sync", "mv", "dd"})
				sb.fake(std::string("/usr/bin/") + p)
					.script(wrap(p, std::string("/.host/usr/bin/") + p + " \"$@\"",
						     std::string(p) == "cp" ? "  src=$2 dst=$3; [ -d \"$dst\" ] && dst=\"$dst/${src##*/}\"; head -c 7 \"$src\" > \"$dst\"\n" : ""));
		sb.fake("/usr/bin/cksum")
			.script(wrap("cksum", "if [ \"$1\" = -o ]; then '" + testkit::cksum_program() +
						      "' \"$@\"; else /.host/usr/bin/cksum \"$@\"; fi"));
		for (const char *t : {"flash_erase", "nandwrite", "nanddump"})
			sb.fake(std::string("/usr/vexo/bin/") + t)
				.script(wrap(t, "'" + testkit::flash_tool_program(t) + "' \"$@\"",
					     std::string(t) == "nandwrite" ? "  head -c 512 \"$3\" > /tmp/page; '" + testkit::flash_tool_program(t) + "' -p \"$2\" /tmp/page\n" : ""));
		sb.fake("/bin/mount").script(wrap("mount", std::string("'") + MOUNT_HELPER + "' mount \"$@\""));
		sb.fake("/bin/umount").script(wrap("umount", std::string("'") + MOUNT_HELPER + "' umount \"$@\""));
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
	bool wrapped = true; // false: the programs the patch runs are not wrapped
};

// The entries in which two states differ (the states are too large to print).
inline std::vector<std::string> differ(const std::map<std::string, std::string> &got, const std::map<std::string, std::string> &want)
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

} // namespace vexo::test::updater
