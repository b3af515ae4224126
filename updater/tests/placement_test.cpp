// The archive placement in an appliance root, run by a driver with the state the stage driver
// gives it after the boot patch: the archive is decompressed or moved by the real xz and mv,
// free space comes from the emulated statfs, the root partition's mount is a fake.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "exit_code.h"
#include "appliance.hpp"
#include "in_order.hpp"

namespace vexo::test::updater {
namespace {

const std::string kVolume = "/volume1";
// The system archive's content; any bytes do for xz.
const std::string kSystem = [] {
	std::string s;
	for (int i = 0; s.size() < 300 * 1024; i++)
		s += "usr/lib/file" + std::to_string(i) + " payload payload\n";
	return s;
}();

// An appliance whose upgrade carries hda1.tgz; the boot patch is done.
struct Placement : Appliance {
	std::string workDir = kWorkDir;
	bool archive = true;

	Placement()
	{
		// Sizes in KB, 1024 in all: the volume needs 11264 KB available for the decompression.
		set_key(upgrade, "extractsize", "1000");
		set_key(upgrade, "packageextractsize", "24");
	}

	void free_kb(unsigned long long kb)
	{
		kemu = "statfs /volume1 bsize=1024 blocks=10485760 bfree=10485760 bavail=" + std::to_string(kb) + "\n";
	}

	testkit::RunResult place(const std::vector<std::string> &args = {})
	{
		if (workDir != kWorkDir)
			sb.file(workDir + "/VERSION", kv_text(upgrade));
		if (archive)
			make_archive();
		lay();
		std::vector<std::string> argv = {PLACEMENT_DRIVER};
		argv.insert(argv.end(), args.begin(), args.end());
		return sb.run(argv, "", workDir);
	}

	// hda1.tgz in the work directory, made by the real xz.
	void make_archive()
	{
		lay();
		sb.file("/tmp/system", kSystem);
		auto r = sb.run({"/bin/sh", "-c", "xz -c /tmp/system >\"$0\"/hda1.tgz && rm /tmp/system", workDir});
		EXPECT_EQ(r.status, 0) << r.err;
	}

	ino_t inode(const std::string &path)
	{
		struct stat st = {};
		return ::stat(sb.host(path).c_str(), &st) == 0 ? st.st_ino : 0;
	}
};

const std::string kDecompress = "placement.cpp:N Decompress hda1.tgz to VexoUpgrade.tar";
const std::string kMove = "placement.cpp:N Move hda1.tgz to VexoUpgrade.tar.gz";
const std::string kFailed = "placement.cpp:N Fail to move/extract hda1 and packages!!";
const std::string kXzCommand = "/usr/bin/xz -cd '/volume1/upd@te/hda1.tgz' > '/volume1/VexoUpgrade.tar'";

enum class Placed { Tar, TarGz, Nothing };

struct Case {
	const char *name;
	std::function<void(Placement &)> setup;
	std::vector<std::string> args;
	int code; // 0, or 26 with letter 'C' and the roll-back asked for
	Placed placed;
	std::vector<std::string> syslog; // in this order
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

const Case kCases[] = {
	// 1024 + 10240 KB fit exactly; one KB less moves the compressed archive.
	{"RoomForTheTar", [](Placement &p) { p.free_kb(11264); }, {}, 0, Placed::Tar, {kDecompress}},
	{"OneKBShortMoves", [](Placement &p) { p.free_kb(11263); }, {}, 0, Placed::TarGz,
	 {"placement.cpp:N Require 11264 KB > free space 11263 KB", kMove}},
	{"BlocksOf4KB",
	 [](Placement &p) { p.kemu = "statfs /volume1 bsize=4096 blocks=2816 bfree=2816 bavail=2816\n"; }, {}, 0,
	 Placed::Tar, {kDecompress}},
	{"DecompressAlwaysWithX", [](Placement &p) { p.free_kb(0); }, {"-x"}, 0, Placed::Tar, {kDecompress}},
	{"NoSizesMoves",
	 [](Placement &p) {
		 set_key(p.upgrade, "extractsize", "0");
		 set_key(p.upgrade, "packageextractsize", "0");
	 },
	 {}, 0, Placed::TarGz, {"placement.cpp:N Bad parameters 0", kMove}},
	{"NegativeSumMoves", [](Placement &p) { set_key(p.upgrade, "extractsize", "-2000"); }, {}, 0, Placed::TarGz,
	 {"placement.cpp:N Bad parameters -1976", kMove}},
	{"OverflowingSizesMove",
	 [](Placement &p) {
		 set_key(p.upgrade, "extractsize", "9223372036854775807");
		 p.free_kb(1ull << 40);
	 },
	 {}, 0, Placed::TarGz, {kMove}},
	{"StatfsFailureMoves", [](Placement &p) { p.kemu += "fail statfs 1 EIO path=/volume1\n"; }, {}, 0,
	 Placed::TarGz, {"placement.cpp:N Failed to statfs /volume1 [Input/output error]", kMove}},
	// xz runs out of space on the volume: the partial tar is removed.
	{"FullVolumeWithX", [](Placement &p) { p.kemu += "fail write 1 ENOSPC exe=xz path=VexoUpgrade.tar\n"; }, {"-x"},
	 26, Placed::Nothing,
	 {kDecompress, "placement.cpp:N UPDTExecute(" + kXzCommand + ") fail.", kFailed}},
	{"CorruptArchive", [](Placement &p) { p.archive = false; p.sb.file(kWorkDir + "/hda1.tgz", "not xz"); }, {}, 26,
	 Placed::Nothing, {kDecompress, "placement.cpp:N UPDTExecute(" + kXzCommand + ") fail.", kFailed}},
	{"ForkFails", [](Placement &p) { p.kemu += "fail fork 1 EAGAIN count=0 exe=updater_placeme\n"; }, {}, 26,
	 Placed::Nothing, {kDecompress, "placement.cpp:N VLIBCProcFork fail[0x0000 :0]", kFailed}},
	// The volume does not exist: no statfs, and the move fails too.
	{"MoveFails", nullptr, {"-v", "/volume9"}, 26, Placed::Nothing,
	 {"placement.cpp:N Failed to statfs /volume9 [No such file or directory]", kMove,
	  "placement.cpp:N UPDTExecute(/bin/mv -f '/volume1/upd@te/hda1.tgz' '/volume9/VexoUpgrade.tar.gz') fail.",
	  kFailed}},
	{"NoArchive", [](Placement &p) { p.archive = false; }, {}, 0, Placed::Nothing, {}},
};

class PlacementRun : public ::testing::TestWithParam<Case> {};

TEST_P(PlacementRun, CodeFilesAndLog)
{
	const Case &c = GetParam();
	Placement p;
	if (c.setup)
		c.setup(p);
	auto r = p.place(c.args);
	EXPECT_EQ(r.status, c.code) << r.err;
	EXPECT_EQ(r.out, c.code ? "C 1\n" : "C 0\n");
	EXPECT_EQ(p.sb.exists(kVolume + "/VexoUpgrade.tar"), c.placed == Placed::Tar);
	EXPECT_EQ(p.sb.exists(kVolume + "/VexoUpgrade.tar.gz"), c.placed == Placed::TarGz);
	if (c.placed == Placed::Tar) {
		EXPECT_EQ(p.sb.read(kVolume + "/VexoUpgrade.tar"), kSystem);
		EXPECT_TRUE(p.sb.exists(kWorkDir + "/hda1.tgz"));
	}
	if (c.placed == Placed::TarGz) {
		EXPECT_FALSE(p.sb.exists(kWorkDir + "/hda1.tgz"));
	}
	// A failure ends before the side files; a success leaves the stage at 70 percent.
	EXPECT_EQ(p.sb.read("/tmp/update.progress"), c.code ? "C:0:      " : "C:70:      ");
	EXPECT_TRUE(in_order(p.syslog(), c.syslog));
}

INSTANTIATE_TEST_SUITE_P(Table, PlacementRun, ::testing::ValuesIn(kCases),
			 [](const auto &info) { return std::string(info.param.name); });

// Without room the compressed archive is renamed onto the volume, never copied.
TEST(Placement, MoveIsARename)
{
	Placement p;
	p.free_kb(100);
	p.make_archive();
	const ino_t before = p.inode(kWorkDir + "/hda1.tgz");
	p.archive = false;
	auto r = p.place();
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(before, 0u);
	EXPECT_EQ(p.inode(kVolume + "/VexoUpgrade.tar.gz"), before);
	EXPECT_TRUE(in_order(p.syslog(), {"placement.cpp:N Require 11264 KB > free space 100 KB", kMove}));
}

// The side files follow the archive; those the upgrade lacks are no error, and a failed move
// of one is only logged.
TEST(Placement, SideFiles)
{
	Placement p;
	p.archive = false;
	p.sb.file(kWorkDir + "/packages/a.spk", "a");
	p.sb.file(kWorkDir + "/indexdb.tgz", "i");
	p.sb.file(kWorkDir + "/vexohdpack_img.tgz", "v");
	auto r = p.place();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(p.sb.read(kVolume + "/VexoUpgradePackages/a.spk"), "a");
	EXPECT_EQ(p.sb.read(kVolume + "/VexoUpgradeIndexdb.tgz"), "i");
	EXPECT_EQ(p.sb.read(kVolume + "/VexoUpgradeVexohdpackImg.tgz"), "v");
	EXPECT_FALSE(p.sb.exists(kWorkDir + "/packages"));

	Placement f;
	f.archive = false;
	f.sb.file(kWorkDir + "/indexdb.tgz", "i");
	f.sb.file(kWorkDir + "/vexohdpack_img.tgz", "v");
	f.kemu += "fail rename 1 EACCES exe=mv path=indexdb\n";
	r = f.place();
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(f.sb.read(kVolume + "/VexoUpgradeVexohdpackImg.tgz"), "v");
	EXPECT_TRUE(f.sb.exists(kWorkDir + "/indexdb.tgz"));
	EXPECT_TRUE(in_order(f.syslog(), {"placement.cpp:N mv indexdb.tgz to /volume1/VexoUpgradeIndexdb.tgz fail."}));
}

// A failed placement removes what an earlier run left on the volume as well.
TEST(Placement, FailureCleansTheVolume)
{
	Placement p;
	p.sb.file(kVolume + "/VexoUpgradePackages/old/x.spk", "x");
	p.sb.file(kVolume + "/VexoUpgradeIndexdb.tgz", "i");
	p.sb.file(kVolume + "/VexoUpgradeVexohdpackImg.tgz", "v");
	p.sb.file(kVolume + "/VexoUpgrade.tar.gz", "g");
	p.sb.file(kVolume + "/keep", "k");
	p.kemu += "fail write 1 ENOSPC exe=xz path=VexoUpgrade.tar\n";
	auto r = p.place({"-x"});
	EXPECT_EQ(r.status, updt::kExitArchive) << r.err;
	for (auto name : {"VexoUpgrade.tar", "VexoUpgrade.tar.gz", "VexoUpgradePackages", "VexoUpgradeIndexdb.tgz",
			  "VexoUpgradeVexohdpackImg.tgz"})
		EXPECT_FALSE(p.sb.exists(kVolume + "/" + name)) << name;
	EXPECT_EQ(p.sb.read(kVolume + "/keep"), "k");
}

// Volume and work-directory names reach the shell quoted: they name the files and run nothing.
TEST(Placement, OddNamesRunNothing)
{
	const std::string volume = "/volume1/a'b $(touch /tmp/v)`";
	for (bool decompress : {true, false}) {
		SCOPED_TRACE(decompress);
		Placement p;
		p.workDir = "/volume1/up'd \"$(touch /tmp/w)\";x";
		p.sb.dir(volume);
		p.sb.file(p.workDir + "/packages/a.spk", "a");
		p.kemu = "statfs /volume1 bsize=1024 blocks=100 bfree=100 bavail=100\n";
		auto r = p.place(decompress ? std::vector<std::string>{"-x", "-v", volume} : std::vector<std::string>{"-v", volume});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(p.sb.exists(volume + "/VexoUpgrade.tar"), decompress);
		EXPECT_EQ(p.sb.exists(volume + "/VexoUpgrade.tar.gz"), !decompress);
		EXPECT_EQ(p.sb.read(volume + "/VexoUpgradePackages/a.spk"), "a");
		EXPECT_FALSE(p.sb.exists("/tmp/v"));
		EXPECT_FALSE(p.sb.exists("/tmp/w"));
	}
}

// The tar's growth drives the progress up to 70, also when the archive turns out larger than
// announced; without a size it stays at 0. The stand-in for xz writes in steps and records
// the progress line between them.
TEST(Placement, ProgressFollowsTheTar)
{
	const struct {
		const char *extractsize;
		std::string first, second;
	} cases[] = {{"1000", "C:42:      ", "C:70:      "}, {"0", "C:0:      ", "C:0:      "}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.extractsize);
		Placement p;
		set_key(p.upgrade, "extractsize", c.extractsize);
		p.archive = false; // the stand-in reads nothing
		p.sb.file(kWorkDir + "/hda1.tgz", "xz");
		p.sb.fake("/usr/bin/xz").script("head -c 614400 /dev/zero; sleep 1.5; cat /tmp/update.progress >/tmp/first; "
						"head -c 921600 /dev/zero; sleep 1.5; cat /tmp/update.progress >/tmp/second\n");
		auto r = p.place({"-x"});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(p.sb.read("/tmp/first"), c.first);
		EXPECT_EQ(p.sb.read("/tmp/second"), c.second);
		EXPECT_EQ(p.sb.read(kVolume + "/VexoUpgrade.tar").size(), 1536000u);
	}
}

// A decompression child killed by a signal ends the placement as a failure.
TEST(Placement, KilledChildFails)
{
	Placement p;
	p.archive = false;
	p.sb.file(kWorkDir + "/hda1.tgz", "xz");
	// The child is the placement driver process whose parent is the placement driver too.
	p.sb.fake("/usr/bin/xz").script("p=$$\n"
					"while [ \"$p\" -gt 1 ]; do\n"
					"  pp=$(cut -d' ' -f4 /proc/$p/stat)\n"
					"  if [ \"$(cat /proc/$p/comm)\" = updater_placeme ] && [ \"$(cat /proc/$pp/comm)\" = updater_placeme ]; then kill -9 $p; exit 0; fi\n"
					"  p=$pp\n"
					"done\n"
					"exit 3\n");
	auto r = p.place({"-x"});
	EXPECT_EQ(r.status, updt::kExitArchive) << r.err;
	EXPECT_TRUE(in_order(p.syslog(), {kDecompress, "placement.cpp:N decompression child killed by signal 9", kFailed}));
}

// The system patch images go to the installed root's /.vexo/patch, on models that are neither
// UBI nor plug-in storage; nothing there fails the placement.
TEST(Placement, SystemPatchImages)
{
	const std::string kTarget = "/tmpRoot/.vexo/patch";
	// The work directory's "updater" is the program itself.
	auto with_images = [](Placement &p) {
		for (auto name : {"zImage", "rd.bin"})
			p.sb.file(kWorkDir + "/" + name, std::string(name) + " image");
	};
	{
		Placement p;
		p.archive = false;
		with_images(p);
		p.sb.file(kTarget + "/stale", "old");
		auto r = p.place();
		EXPECT_EQ(r.status, 0) << r.err;
		for (auto name : {"zImage", "rd.bin"})
			EXPECT_EQ(p.sb.read(kTarget + "/" + name), std::string(name) + " image");
		EXPECT_EQ(p.sb.read(kTarget + "/updater"), p.sb.read(kProgram));
		EXPECT_EQ(p.sb.read(kTarget + "/VERSION"), kv_text(p.upgrade));
		EXPECT_FALSE(p.sb.exists(kTarget + "/stale"));
		auto mounts = p.sb.fake("/bin/mount").calls();
		auto umounts = p.sb.fake("/bin/umount").calls();
		ASSERT_EQ(mounts.size(), 1u);
		EXPECT_EQ(mounts[0].argv, (std::vector<std::string>{"/bin/mount", "/dev/sda1", "/tmpRoot"}));
		ASSERT_EQ(umounts.size(), 1u);
		EXPECT_EQ(umounts[0].argv, (std::vector<std::string>{"/bin/umount", "-f", "/tmpRoot"}));
		EXPECT_TRUE(in_order(p.syslog(),
				     {"placement.cpp:N successfully backup image for System Migration in path (" + kTarget + ")."}));
	}
	{
		// A missing image: the estimate ends, the copy stops there, the placement succeeds.
		Placement p;
		p.archive = false;
		p.sb.file(kWorkDir + "/zImage", "z");
		auto r = p.place();
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(p.sb.read(kTarget + "/zImage"), "z");
		EXPECT_FALSE(p.sb.exists(kTarget + "/updater"));
		EXPECT_TRUE(in_order(p.syslog(),
				     {"placement.cpp:N can't stat file /volume1/upd@te/rd.bin",
				      "placement.cpp:N fail to backup image files. file(/volume1/upd@te/rd.bin), to path(" +
					      kTarget + "), WEXITSTATUS()=1",
				      "placement.cpp:N fail to back up image to " + kTarget}));
		EXPECT_EQ(p.sb.fake("/bin/umount").calls().size(), 1u);
	}
	{
		// Too little room on the root partition is only logged.
		Placement p;
		p.archive = false;
		with_images(p);
		p.kemu += "statfs /tmpRoot bsize=1024 blocks=1 bfree=1 bavail=1\n";
		p.sb.dir("/tmpRoot");
		auto r = p.place();
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(p.sb.read(kTarget + "/VERSION"), kv_text(p.upgrade));
		EXPECT_TRUE(in_order(p.syslog(), {"placement.cpp:N not enough space."}));
	}
	{
		Placement p;
		p.archive = false;
		with_images(p);
		p.sb.fake("/bin/mount").reply(32);
		auto r = p.place();
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_FALSE(p.sb.exists(kTarget));
		EXPECT_TRUE(in_order(p.syslog(), {"placement.cpp:N fail to mount root partition at /dev/sda1"}));
	}
	for (auto key : {"support_ubifs_volume", "plugarium"}) {
		SCOPED_TRACE(key);
		Placement p;
		p.archive = false;
		with_images(p);
		p.platform.emplace_back(key, "yes");
		p.part1 = "";
		auto r = p.place();
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_FALSE(p.sb.exists(kTarget));
		EXPECT_TRUE(p.sb.fake("/bin/mount").calls().empty());
	}
}

} // namespace
} // namespace vexo::test::updater
