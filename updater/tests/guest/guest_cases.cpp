// Runs the upgrades of the qemu guest test on the emulated appliance and writes, for each case,
// what the guest needs to run the same upgrade and what the emulated run left:
//   OUT/<case>/root/...    the appliance root's fixture files (settings, versions, the work
//                          directory, the boot volume's files) and the guest's fake programs;
//   OUT/<case>/dev/mtdN    each MTD device before the run;
//   OUT/<case>/bases       "<device> <flash base>" of each RedBoot/FIS partition;
//   OUT/<case>/want/...    each MTD device after the run (dev/mtdN), the boot volume's files
//                          (volume/NAME), and "status": the exit status and the progress line.
//   updater_guest_cases OUT
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>

#include "boot_appliance.hpp"
#include "flash_patch_test.hpp"

namespace fs = std::filesystem;
using namespace vexo::test::updater;

namespace {

void put(const fs::path &path, const std::string &bytes, fs::perms mode = fs::perms(0644))
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << bytes;
	fs::permissions(path, mode);
}

// The fixture's own files and folders: links (to the host's programs, the kit's fakes, the
// updater) and the host's and the kit's folders stay behind.
void copy_fixture(const Sandbox &sb, const fs::path &to)
{
	const fs::path root = sb.host("/");
	for (const char *top : {"etc", "etc.defaults", "volume1", ".zoneinfo", "initrd", "bootdev", "var"}) {
		if (!fs::is_directory(root / top) || fs::is_symlink(root / top))
			continue;
		fs::create_directories(to / top);
		for (auto it = fs::recursive_directory_iterator(root / top); it != fs::recursive_directory_iterator(); ++it) {
			const fs::path rel = fs::relative(it->path(), root);
			if (it->is_symlink())
				continue;
			if (it->is_directory())
				fs::create_directories(to / rel);
			else if (it->is_regular_file())
				fs::copy_file(it->path(), to / rel, fs::copy_options::overwrite_existing);
		}
	}
}

// The guest's stand-ins of what the emulated appliance fakes: the key reader and sfdisk as the
// fixture scripts them, and (without a boot volume to mount) mount and umount that do nothing.
void guest_fakes(const Appliance &a, const fs::path &root, bool mounts)
{
	const auto exe = fs::perms(0755);
	put(root / "usr/bin/get_key_value",
	    "#!/bin/sh\nsed -n \"s/^$2=\\\"\\{0,1\\}\\([^\\\"]*\\)\\\"\\{0,1\\}$/\\1/p\" \"$1\"\n", exe);
	put(root / "usr/sbin/sfdisk",
	    "#!/bin/sh\ncase \"$3\" in -N1) echo '" + a.part1 + "';; -N3) echo '" + a.part3 + "';; esac\n", exe);
	if (!mounts) {
		put(root / "usr/bin/mount", "#!/bin/sh\nexit 0\n", exe);
		put(root / "usr/bin/umount", "#!/bin/sh\nexit 0\n", exe);
	}
}

void devices(const Sandbox &sb, const std::vector<std::string> &devs, const fs::path &to)
{
	for (auto &d : devs)
		put(to / d.substr(1), sb.read("/.testkit" + d));
}

std::vector<std::string> fis_devices(const Flash &f)
{
	std::vector<std::string> out;
	for (auto &p : f.parts)
		out.push_back(p.device);
	return out;
}

// The run's exit status and progress line (compared), and its syslog beside them (to read).
void status(const testkit::RunResult &r, Sandbox &sb, const fs::path &to)
{
	put(to / "status", std::to_string(r.status) + " " + sb.read("/tmp/update.progress") + "\n");
	std::string log;
	for (auto &l : sb.syslog())
		log += l + "\n";
	put(to.parent_path() / "syslog", log);
}

// A RedBoot/FIS upgrade; with a fault, the new boot loader is written and the kernel, one
// block larger than its partition, cannot be laid out: the patch stops mid-way.
void fis_case(const fs::path &out, bool fault)
{
	Appliance a;
	a.flash.deviceOptions = " nolock"; // as the guest's flash, which has no block locking
	if (fault) {
		a.sb.file(kWorkDir + "/RedBoot.msys", new_image('b', 45000));
		a.sb.file(kWorkDir + "/zImage", kBigKernel);
		// The guest's partitions keep their extents: its stand-in of the vendor driver refuses
		// the kernel's growth as this rule does here.
		a.kemu += "fail ioctl 1 EINVAL path=/dev/mtd1:RESIZE\n";
	} else {
		a.sb.file(kWorkDir + "/zImage", kKernel);
		a.sb.file(kWorkDir + "/rd.bin", kRamdisk);
	}
	a.lay();
	copy_fixture(a.sb, out / "root");
	guest_fakes(a, out / "root", false);
	const auto devs = fis_devices(a.flash);
	devices(a.sb, devs, out);
	std::string bases;
	for (auto &p : a.flash.parts)
		bases += p.device + " " + std::to_string(p.entry.base) + "\n";
	put(out / "bases", bases);
	auto r = a.run({});
	status(r, a.sb, out / "want");
	devices(a.sb, devs, out / "want");
}

void ubi_case(const fs::path &out)
{
	BootAppliance b(Kind::Ubi);
	b.wrapped = false;
	b.lay();
	b.laid = true;
	b.a.lay();
	copy_fixture(b.a.sb, out / "root");
	guest_fakes(b.a, out / "root", true);
	const std::vector<std::string> devs(std::begin(kMtdDevices), std::end(kMtdDevices));
	devices(b.a.sb, devs, out);
	auto r = b.run();
	status(r, b.a.sb, out / "want");
	devices(b.a.sb, devs, out / "want");
	for (auto &e : fs::directory_iterator(b.a.sb.host("/bootdev")))
		put(out / "want/volume" / e.path().filename(), b.a.sb.read("/bootdev/" + e.path().filename().string()));
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::cerr << "usage: updater_guest_cases OUT\n";
		return 2;
	}
	const fs::path out = argv[1];
	try {
		fs::remove_all(out);
		// Each case in an appliance root of its own, side by side.
		auto fis = std::async(std::launch::async, [&] { fis_case(out / "fis", false); });
		auto rollback = std::async(std::launch::async, [&] { fis_case(out / "rollback", true); });
		ubi_case(out / "ubi");
		fis.get();
		rollback.get();
	} catch (const std::exception &e) {
		std::cerr << "updater_guest_cases: " << e.what() << "\n";
		return 1;
	}
	return 0;
}
