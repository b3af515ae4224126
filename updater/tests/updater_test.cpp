// Runs the real updater inside an appliance root: command lines and fixture systems, each with
// its exit code, the bytes left in the progress file, the message file and the update log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exit_code.h"
#include "appliance.hpp"
#include "in_order.hpp"

namespace vexo::test::updater {
namespace {

using testkit::Sandbox;

// The expected log of each case begins with this text, even for a refused option or -h: the line
// is written before the options are looked at. Like the other log constants it is only the text
// after the time stamp and tab.
const std::string kStart = "Start of the update...";
// A mount of the root partition shows the installed system at /tmpRoot.
const std::string kMountInstalledRoot = "mkdir -p /tmpRoot/etc.defaults && cp /etc.defaults/* /tmpRoot/etc.defaults/\n";
// The versions of an appliance that setup leaves as it is. A case that changes them and is still
// accepted writes its line out, such as "4.1.0.5004 to version 5.2.0.5004". When a failed line
// follows this one, the version comparison had passed and a later step stopped the run.
const std::string kAccepted = "Upgrade from version 5.1.0.5004 to version 5.2.0.5010";
// Takes the code as a positive number, while the progress file shows it negated: failed(19) goes
// with "P:-19:". Runs that end with 255, and failed -d checks, log no such line, so their cases
// expect the start line alone.
std::string failed(int code)
{
	return "Failed to accomplish the update! (errno = " + std::to_string(code) + ")";
}
// Gives the whole content of the message file, the final newline included, because the test
// compares the file byte for byte. The text goes between the quotes unescaped, so it must hold no
// quote of its own.
std::string extramsg(const std::string &text)
{
	return "extramsg=\"" + text + "\"\n";
}

// The progress file after a completed run: "C:100:" and six spaces, then "R:0:" and six spaces
// over it; and the update log's last line.
const std::string kCompleted = "R:0:        ";
// Not the proof of a zero exit status: in MtdDriverBufferNotReleased this line is followed by
// failed(23), because the buffer is released after it has been logged.
const std::string kDone = "Congratulation!! The update has been completed!!";

// One run of the updater: how the appliance differs from the default, the arguments, and all that
// is expected afterwards. The rows fill the fields by position, and progress and message are both
// strings, so swapping those two still compiles and only shows as a failing test.
struct Case {
	// Also becomes the last part of the test's name, so it must be unique in the table and hold
	// only letters, digits and underscores.
	const char *name;
	// Null when the default appliance will do. It is called before the run, so it can change the
	// records, the mounts and the faked programs that the updater will meet.
	std::function<void(Appliance &)> setup;
	// The arguments after the program name; the name itself is set through argv0 of the appliance.
	// VolumeTooLong builds its volume from the 9 characters of "/volume1/" and 23 more, and those
	// 32 are refused as an invalid option.
	std::vector<std::string> args;
	int status;
	// The exact bytes, trailing spaces included. A shorter line written over a longer one leaves
	// the old tail: "C:100:" with six spaces is 12 bytes, "R:0:" with six is 10, so two old spaces
	// remain and eight follow the last colon. "R:-23:" with six spaces covers all 12.
	std::string progress;
	std::string message; // "" when the file must not exist
	// The complete update log in order: one line too many fails the case, unlike in syslog, where
	// other lines may stand between the expected ones.
	std::vector<std::string> log;
	std::vector<std::string> syslog; // lines that must appear, in this order
};

// GoogleTest finds this overload through the namespace of Case. Without it a failing case would be
// shown as a dump of the object's raw bytes instead of its name.
void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

// Each row starts from the same default: release 5.1 build 5004 installed, 5.2 build 5010 as the
// upgrade. The strings used here must be defined above the table, since objects of one source file
// are initialised in order. Major and minor are joined as major * 100 + minor, so 4.2 is logged as
// 402. This explains the wrapping rows: 1073741830 is 2^30 + 6, and 100 * 2^30 is a multiple of
// 2^32, so an int would keep only 600 plus the minor number.
const Case kCases[] = {
	{"Accepted", nullptr, {}, 0, kCompleted, "", {kStart, kAccepted, kDone},
	 {"updater.cpp:N Start of the updater...", "updater.cpp:N ==== Start flash update ====",
	  "updater.cpp:N This is junior, gszDevMtdPartition=[/dev/mtd5]",
	  "updater_steps.cpp:N orgBuildNumber = 5004, newBuildNumber=5010", "updater_steps.cpp:N CheckPackageSize, err=0",
	  "updater.cpp:N VEXORedBootUpdCheckAndApply(N): Skip bootloader update, no uboot_do_upd.sh exists"}},
	// The sample appliance has no boot device and its upgrade no boot images: the boot patch
	// stops at its first step.
	{"UsbBootModel", [](Appliance &a) { a.sb.proc_file("/proc/sys/kernel/vexo_dyn_module", "1\n"); }, {}, updt::kExitBootVolume,
	 "P:-21:      ", "", {kStart, kAccepted, failed(21)}, {"updater.cpp:N The VexoBoot partitions exist."}},
	// A UBI model has no system partition to measure: sfdisk would answer nothing.
	{"UbiModel", [](Appliance &a) { a.platform.emplace_back("support_ubifs_volume", "yes"); a.part1 = ""; }, {}, updt::kExitPrepare,
	 "P:-19:      ", "", {kStart, kAccepted, failed(19)}, {"updater.cpp:N The VexoBoot partitions exist."}},
	{"EmmcModel", [](Appliance &a) { a.platform.emplace_back("support_emmc_boot", "yes"); }, {}, updt::kExitPrepare, "P:-19:      ", "",
	 {kStart, kAccepted, failed(19)},
	 {"updater.cpp:N The Emmc exist.", "updater.cpp:N This is junior, gszDevMtdPartition=[/dev/mtd5]"}},
	{"SameBuildIsRefused", [](Appliance &a) { set_key(a.upgrade, "buildnumber", "5004"); }, {}, updt::kExitNotNewer,
	 "A:-10:      ", "", {kStart, failed(10)},
	 {"updater_steps.cpp:N orgBuildNumber = 5004, newBuildNumber=5004",
	  "updater.cpp:N Failed to accomplish the update! (errno = 10)"}},
	{"DowngradeIsRefused", [](Appliance &a) { set_key(a.upgrade, "buildnumber", "4998"); }, {}, updt::kExitNotNewer,
	 "A:-10:      ", "", {kStart, failed(10)}, {}},
	{"OtherModel", [](Appliance &a) { set_key(a.upgrade, "unique", "vexo_armv7_ds216"); }, {}, updt::kExitOtherModel, "A:-12:      ", "",
	 {kStart, kAccepted, failed(12)},
	 {"updater_steps.cpp:N Org Unique = [vexo_armv7_ds416], New Unique=[vexo_armv7_ds216]"}},
	{"InstalledMajorBelow2", [](Appliance &a) { set_key(a.installed, "majorversion", "1"); }, {}, updt::kExitOldMajor,
	 "A:-13:      ", "", {kStart, failed(13)}, {"updater_steps.cpp:N orgMajorVersion=1, patch version: 5"}},
	{"Installed42", [](Appliance &a) { set_key(a.installed, "majorversion", "4"); set_key(a.installed, "minorversion", "2"); },
	 {}, updt::kExitOldReleaseOrPatch, "A:-20:      ", extramsg("Please upgrade to KYR 4.3 first."), {kStart, failed(20)},
	 {"updater_steps.cpp:N orgKYRVersion=402"}},
	{"Installed49", [](Appliance &a) { set_key(a.installed, "majorversion", "4"); set_key(a.installed, "minorversion", "99"); },
	 {}, updt::kExitOldReleaseOrPatch, "A:-20:      ", extramsg("Please upgrade to KYR 5.0 first."), {kStart, failed(20)}, {}},
	{"Installed20", [](Appliance &a) { set_key(a.installed, "majorversion", "2"); set_key(a.installed, "minorversion", "0"); },
	 {}, updt::kExitOldReleaseOrPatch, "A:-20:      ", extramsg("Please upgrade to KYR 2.1 first."), {kStart, failed(20)}, {}},
	{"NetworkInstallTakesTheSameBuild",
	 [](Appliance &a) { a.initrd = false; set_key(a.upgrade, "buildnumber", "5004"); set_key(a.installed, "majorversion", "4"); },
	 {}, 0, kCompleted, "", {kStart, "Upgrade from version 4.1.0.5004 to version 5.2.0.5004", kDone}, {}},
	{"NetworkInstallChecksTheRootPartition",
	 [](Appliance &a) {
		 // A network install compares twice: first with the installed record, where 5004 to 5010
		 // passes and is logged as accepted, then with the record found on the root partition.
		 // There 5011 is newer than 5010, so exit code 10 follows the accepted line.
		 a.initrd = false;
		 // The installed system found on the root partition is newer than the upgrade.
		 a.sb.fake("/bin/mount").script("mkdir -p /tmpRoot/etc.defaults && "
						"printf 'unique=\"vexo_armv7_ds416\"\\n' >/tmpRoot/etc.defaults/vexoinfo.conf && "
						"printf 'majorversion=5\\nminorversion=2\\nbuildphase=0\\nbuildnumber=5011\\n' "
						">/tmpRoot/etc.defaults/VERSION\n");
	 },
	 {}, updt::kExitNotNewer, "A:-10:      ", "", {kStart, kAccepted, failed(10)},
	 {"updater_steps.cpp:N orgBuildNumber = 5011, newBuildNumber=5010"}},
	{"NetworkInstallRootMountFails", [](Appliance &a) { a.initrd = false; a.sb.fake("/bin/mount").reply(32); }, {}, updt::kExitRootMount,
	 "A:-5:      ", "", {kStart, kAccepted, failed(5)},
	 {"updater_steps.cpp:N mount root partition failed. devPath=/dev/sda1, path=/tmpRoot",
	  "updater_steps.cpp:N fail to mount root partition at /dev/sda1"}},
	{"NetworkInstallRootAlreadyMounted",
	 [](Appliance &a) {
		 a.initrd = false;
		 // The mount table already shows the root device on /tmpRoot, which the updater must
		 // notice before it tries to mount it.
		 a.mounts += "/dev/sda1 /tmpRoot ext4 rw 0 0\n";
		 // A mount attempt would fail with 32 and end the run with kExitRootMount, as in the case
		 // above, so the exit status 0 shows that the existing mount was used.
		 a.sb.fake("/bin/mount").reply(32);
	 },
	 {}, 0, kCompleted, "", {kStart, kAccepted, kDone},
	 {"updater_steps.cpp:N already mounted. dev=/dev/sda1, path=/tmpRoot"}},
	{"UpgradeVersionEmpty", [](Appliance &a) { a.sb.file(kWorkDir + "/VERSION", ""); }, {}, updt::kExitUpgradeRecord, "A:-7:      ", "",
	 {kStart, failed(7)}, {"updater_steps.cpp:N the file [./VERSION]"}},
	{"UpgradeVersionIsADirectory", [](Appliance &a) { a.sb.dir(kWorkDir + "/VERSION"); }, {}, updt::kExitUpgradeRecord, "A:-7:      ", "",
	 {kStart, failed(7)}, {"updater_steps.cpp:N the file [./VERSION]"}},
	{"UpgradeWithoutModel", [](Appliance &a) { erase_key(a.upgrade, "unique"); }, {}, updt::kExitUpgradeModel, "A:-9:      ", "",
	 {kStart, failed(9)}, {}},
	{"UpgradeWithoutPackageSize", [](Appliance &a) { erase_key(a.upgrade, "packageextractsize"); }, {}, updt::kExitUpgradeRecord,
	 "A:-7:      ", "", {kStart, failed(7)}, {"updater_steps.cpp:N Fail to get package size"}},
	{"UpgradeBuildZero", [](Appliance &a) { set_key(a.upgrade, "buildnumber", "0"); }, {}, updt::kExitUpgradeRecord, "A:-7:      ", "",
	 {kStart, failed(7)}, {"updater_steps.cpp:N bad buildnumber or version of patch in [./VERSION]: 0, 5, 2"}},
	// A number with anything after it is no number: the record is refused, not read as 5010.
	{"UpgradeBuildNotANumber", [](Appliance &a) { set_key(a.upgrade, "buildnumber", "5010x"); }, {},
	 updt::kExitUpgradeRecord, "A:-7:      ", "", {kStart, failed(7)},
	 {"updater_steps.cpp:N bad buildnumber or version of patch in [./VERSION]: 5010x, 5, 2"}},
	{"UpgradeSizeNotANumber", [](Appliance &a) { set_key(a.upgrade, "extractsize", "lots"); }, {},
	 updt::kExitUpgradeRecord, "A:-7:      ", "", {kStart, failed(7)},
	 {"updater_steps.cpp:N bad buildnumber or version of patch in [./VERSION]: 5010, 5, 2"}},
	// Numbers that do not fit their field are refused, not cut, saturated or wrapped: 1073741830
	// would make the version 602 in an int.
	{"UpgradeBuildTrailingLetters", [](Appliance &a) { set_key(a.upgrade, "buildnumber", "5010abc"); }, {},
	 updt::kExitUpgradeRecord, "A:-7:      ", "", {kStart, failed(7)},
	 {"updater_steps.cpp:N bad buildnumber or version of patch in [./VERSION]: 5010abc, 5, 2"}},
	{"UpgradeBuildBeyondInt", [](Appliance &a) { set_key(a.upgrade, "buildnumber", "99999999999"); }, {},
	 updt::kExitUpgradeRecord, "A:-7:      ", "", {kStart, failed(7)},
	 {"updater_steps.cpp:N bad buildnumber or version of patch in [./VERSION]: 99999999999, 5, 2"}},
	{"UpgradeMajorWrapsTheVersion", [](Appliance &a) { set_key(a.upgrade, "majorversion", "1073741830"); }, {},
	 updt::kExitUpgradeRecord, "A:-7:      ", "", {kStart, failed(7)},
	 {"updater_steps.cpp:N bad buildnumber or version of patch in [./VERSION]: 5010, 1073741830, 2"}},
	{"InstalledMajorWrapsTheVersion", [](Appliance &a) { set_key(a.installed, "majorversion", "1073741830"); }, {},
	 updt::kExitInstalledRecord, "A:-6:      ", "", {kStart, failed(6)},
	 {"updater_steps.cpp:N bad buildnumber or version of system in [/]: 5004, 1073741830, 1"}},
	// Sizes whose sums overflow are refused as too large, before anything is touched.
	{"UpgradeSizeOverflowsTheReserve", [](Appliance &a) { set_key(a.upgrade, "extractsize", "9223372036854775807"); },
	 {}, updt::kExitSpaceOrInstall, "A:-16:      ",
	 extramsg("System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."),
	 {kStart, failed(16)}, {"updater_steps.cpp:N Bad parameters 9223372036854775807"}},
	{"UpgradeSizeNegative", [](Appliance &a) { set_key(a.upgrade, "extractsize", "-20000"); }, {}, updt::kExitSpaceOrInstall,
	 "A:-16:      ",
	 extramsg("System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."),
	 {kStart, failed(16)}, {"updater_steps.cpp:N Bad parameters -20000"}},
	{"UpgradePackageSizeOverflowsTwice", [](Appliance &a) { set_key(a.upgrade, "packageextractsize", "4611686018427387904"); },
	 {}, updt::kExitSpaceOrInstall, "A:-16:      ", "", {kStart, kAccepted, failed(16)},
	 {"updater_steps.cpp:N Bad parameters 4611686018427387904", "updater_steps.cpp:N CheckPackageSize, err=-1"}},
	{"InstalledWithoutModel", [](Appliance &a) { erase_key(a.platform, "unique"); }, {}, updt::kExitInstalledModel, "A:-8:      ", "",
	 {kStart, failed(8)}, {"updater_steps.cpp:N fail to read company in //etc.defaults/vexoinfo.conf"}},
	{"InstalledWithoutBuild", [](Appliance &a) { erase_key(a.installed, "buildnumber"); }, {}, updt::kExitInstalledRecord, "A:-6:      ", "",
	 {kStart, failed(6)}, {"updater_steps.cpp:N fail to read buildnumber in //etc.defaults/VERSION"}},
	// 351191 + 10240 KB fit the 361431 KB of the resized system partition exactly.
	{"SystemPartitionJustFits", [](Appliance &a) { set_key(a.upgrade, "extractsize", "351191"); }, {}, 0, kCompleted,
	 "", {kStart, kAccepted, kDone}, {}},
	{"SystemPartitionOneKBShort", [](Appliance &a) { set_key(a.upgrade, "extractsize", "351192"); }, {}, updt::kExitSpaceOrInstall,
	 "A:-16:      ",
	 extramsg("System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."),
	 {kStart, failed(16)}, {"updater_steps.cpp:N System Partition is not sufficient. (361431 < 361432)"}},
	{"SystemPartitionNotResizable",
	 [](Appliance &a) { a.part3 = part_line("/dev/sda3", 1333331, 4000000); set_key(a.upgrade, "extractsize", "260000"); },
	 {}, updt::kExitSpaceOrInstall, "A:-16:      ",
	 extramsg("System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."),
	 {kStart, failed(16)},
	 {"updater_steps.cpp:N System Partition is not resizeable. (1333331)",
	  "updater_steps.cpp:N System Partition is not sufficient. (265041 < 270240)"}},
	// A RAID model's system volume is /dev/md0: 300000 + 10240 KB fit in exactly that much.
	{"RaidSystemVolumeJustFits",
	 [](Appliance &a) {
		 // This key makes the updater measure /dev/md0 instead of the system partition.
		 a.platform.emplace_back("supportraid", "yes");
		 // The device must exist as a file to be opened; without it the run ends as in
		 // RaidWithoutMd0, with "Failed to open [/dev/md0]".
		 a.sb.dev_file("/dev/md0", "");
		 // The size is given in bytes and compared in KB: 310240 * 1024 = 317685760 bytes are
		 // 310240 KB, just the 300000 + 10240 needed. Equality is enough.
		 a.kemu += "disk /dev/md0 size=" + std::to_string(310240ull * 1024) + "\n";
	 },
	 {}, 0, kCompleted, "", {kStart, kAccepted, kDone}, {}},
	{"RaidSystemVolumeOneKBShort",
	 [](Appliance &a) {
		 a.platform.emplace_back("supportraid", "yes");
		 a.sb.dev_file("/dev/md0", "");
		 // One byte less than 310240 KB. The size is rounded down to 310239 KB, as the syslog line
		 // shows; rounding up would let the upgrade pass.
		 a.kemu += "disk /dev/md0 size=" + std::to_string(310239ull * 1024 + 1023) + "\n";
	 },
	 {}, updt::kExitSpaceOrInstall, "A:-16:      ",
	 extramsg("System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."),
	 {kStart, failed(16)}, {"updater_steps.cpp:N System Partition is not sufficient. (310239 < 310240)"}},
	{"RaidWithoutMd0", [](Appliance &a) { a.platform.emplace_back("supportraid", "yes"); }, {}, updt::kExitSpaceOrInstall, "A:-16:      ",
	 extramsg("System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."),
	 {kStart, failed(16)}, {"updater_steps.cpp:N Failed to open [/dev/md0]"}},
	// Packages of 1 GB need more than 2 GB free on an internal volume.
	{"VolumeOneKBShort",
	 [](Appliance &a) {
		 // The size is in KB, so this is 1 GB, and twice that is 2097152 KB or 2048 MB. The free
		 // space must be greater than this, which is why the message asks for 2049.00 MB.
		 set_key(a.upgrade, "packageextractsize", "1048576");
		 // A USB volume is not a place for the packages. The first number in the syslog line, 2,
		 // counts it together with /volume1; the second number tells how many of them are
		 // external.
		 a.mounts += "/dev/sdq1 /volumeUSB1/usbshare vfat rw 0 0\n";
		 // 2097152 blocks of 1024 bytes are exactly twice the package size, and that is still
		 // refused: one more KB would do.
		 a.kemu = "statfs /volume1 bsize=1024 blocks=2097152 bfree=2097152 bavail=2097152\n";
	 },
	 {}, updt::kExitSpaceOrInstall, "A:-16:      ",
	 extramsg("Insufficient capacity for update. Please make sure the volume has at least 2049.00 MB available."),
	 {kStart, kAccepted, failed(16)},
	 {"updater_steps.cpp:N [CheckPackageSize] Find [2] internal volume, external volume count= [1]",
	  "updater_steps.cpp:N CheckPackageSize, err=-1"}},
	{"SecondVolumeHasRoom",
	 [](Appliance &a) {
		 set_key(a.upgrade, "packageextractsize", "1048576");
		 // /volume3 is mounted read-only and is left out of the count, so the syslog line says 2
		 // volumes and not 3.
		 a.mounts += "/dev/md3 /volume2 btrfs rw 0 0\n/dev/md4 /volume3 ext4 ro 0 0\n";
		 // /volume1 has the 2097152 KB that were too few in the case above, /volume2 has one KB
		 // more. One volume with enough room is sufficient, even if it is not the first.
		 a.kemu = "statfs /volume1 bsize=1024 blocks=2097152 bfree=2097152 bavail=2097152\nstatfs /volume2 bsize=1024 blocks=2097153 bfree=2097153 bavail=2097153\n";
		 a.sb.dir("/volume2");
	 },
	 {}, 0, kCompleted, "", {kStart, kAccepted, kDone},
	 {"updater_steps.cpp:N [CheckPackageSize] Find [2] internal volume, external volume count= [0]",
	  "updater_steps.cpp:N CheckPackageSize, err=0"}},
	{"ExternalVolumesOnly",
	 [](Appliance &a) {
		 set_key(a.upgrade, "packageextractsize", "1048576");
		 // Replaces the mount table, so that no internal volume is left. The package check then
		 // has nothing to measure and passes, although the packages are as large as in
		 // VolumeOneKBShort.
		 a.mounts = "/dev/sdq1 /volumeUSB1/usbshare vfat rw 0 0\n";
	 },
	 {}, 0, kCompleted, "", {kStart, kAccepted, kDone}, {"updater_steps.cpp:N CheckPackageSize, err=0"}},
	// -r and -g skip the analysis: no VERSION is read.
	{"ReinstallSkipsTheAnalysis", [](Appliance &a) { a.sb.file(kWorkDir + "/VERSION", ""); }, {"-r", "/volume1"}, 0,
	 kCompleted, "", {kStart, kDone}, {}},
	{"GroupUpdateSkipsTheAnalysis", [](Appliance &a) { a.sb.file(kWorkDir + "/VERSION", ""); }, {"-g"}, 0,
	 kCompleted, "", {kStart, kDone}, {}},
	{"EndsWithS", nullptr, {"-s"}, 0, "S:0:        ", "", {kStart, kAccepted, kDone},
	 {"updater.cpp:N ==== Finish config update ====", "updater.cpp:N Congratulation!! The update has been completed!!"}},
	{"MtdDriverBufferRefused", [](Appliance &a) { a.kemu += "fail vendor 1 ENOMEM path=405\n"; }, {}, updt::kExitMtdBuffer,
	 "A:-23:      ", extramsg("Please reboot the system and upgrade immediately."), {kStart, kAccepted, failed(23)},
	 {"updater.cpp:N fail to malloc mtd driver buffer, error = 12, Cannot allocate memory"}},
	{"MtdDriverBufferNotReleased", [](Appliance &a) { a.kemu += "fail vendor 2 ENOMEM path=405\n"; }, {}, updt::kExitMtdBuffer,
	 "R:-23:      ", extramsg("Please reboot the system and upgrade immediately."),
	 {kStart, kAccepted, kDone, failed(23)}, {}},
	{"InvalidOption", nullptr, {"-q"}, 255, "A:-21:      ", "", {kStart}, {"updater.cpp:N updater: invalid option [q]"}},
	{"MissingArgument", nullptr, {"-g", "-v"}, 255, "A:-21:      ", "", {kStart},
	 {"updater.cpp:N updater: invalid option [v]"}},
	{"VolumeTooLong", nullptr, {"-v", "/volume1/" + std::string(23, 'v')}, 255, "A:-21:      ", "", {kStart},
	 {"updater.cpp:N updater: invalid option [v]"}},
	// The program stands in the work directory; argv[0] names it, whatever the current directory.
	{"ArgvWithoutFolderMeansVolumeUpdate",
	 [](Appliance &a) {
		 // With no folder in argv[0], the work directory comes from -v: /volume2 gives
		 // /volume2/upd@te, so a valid upgrade record has to lie there.
		 a.sb.file("/volume2/upd@te/VERSION", kv_text(a.upgrade));
		 // The usual work directory gets an empty record. Had the updater read this one, the run
		 // would end with kExitUpgradeRecord instead of 0.
		 a.sb.file(kWorkDir + "/VERSION", "");
		 a.argv0 = "updater";
	 },
	 {"-v", "/volume2"}, 0, kCompleted, "", {kStart, kAccepted, kDone}, {}},
	// argv[0] is copied into a 256-byte buffer; one that does not fit is refused, not cut.
	{"ArgvOf255Characters", [](Appliance &a) { a.argv0 = "/volume1/" + std::string(255 - 17, 'u') + "/updater"; }, {}, updt::kExitWorkDir, "A:-3:      ", "", {kStart, failed(3)},
	 {"updater.cpp:N fail to chdir, errno = 2, No such file or directory"}},
	{"ArgvOf256CharactersIsRefused", [](Appliance &a) { a.argv0 = "/volume1/" + std::string(256 - 17, 'u') + "/updater"; }, {}, updt::kExitWorkDir, "A:-3:      ", "", {kStart, failed(3)},
	 {"updater.cpp:N fail to chdir, errno = 36, File name too long"}},
	{"DiskCheckNeedsANetworkInstall", nullptr, {"-d", kWorkDir}, 255, "A:0:      ", "", {kStart},
	 {"updater.cpp:N Bad parameters: is network install: 0"}},
	{"DiskCheckTakesTheSameBuild",
	 [](Appliance &a) {
		 // -d is accepted only in a network install; otherwise it ends with 255, as in the case
		 // above.
		 a.initrd = false;
		 // Equal to the installed build. A normal upgrade refuses this with exit code 10, the disk
		 // check accepts it.
		 set_key(a.upgrade, "buildnumber", "5004");
		 // The disk check reads the version below /tmpRoot, so the faked mount has to put the
		 // installed files there.
		 a.sb.fake("/bin/mount").script(kMountInstalledRoot);
	 },
	 {"-d", kWorkDir}, 0, "A:0:      ", "", {kStart, "Upgrade from version 5.1.0.5004 to version 5.2.0.5004"},
	 {"updater_steps.cpp:N orgBuildNumber = 5004, newBuildNumber=5004"}},
	{"DiskCheckRefusesAnOlderBuild",
	 [](Appliance &a) {
		 a.initrd = false;
		 // One below the installed 5004: the disk check takes an equal build but not an older one.
		 // Its refusal shows in the exit status alone, while the progress stays at "A:0:" and the
		 // update log gets no failed line.
		 set_key(a.upgrade, "buildnumber", "5003");
		 a.sb.fake("/bin/mount").script(kMountInstalledRoot);
	 },
	 {"-d", kWorkDir}, updt::kExitNotNewer, "A:0:      ", "", {kStart}, {}},
	{"DiskCheckRootMountFails", [](Appliance &a) { a.initrd = false; a.sb.fake("/bin/mount").reply(1); },
	 {"-d", kWorkDir}, updt::kExitRootMount, "A:0:      ", "", {kStart}, {"updater.cpp:N fail to mount root partition at /dev/sda1"}},
	{"DiskCheckUbiRootMountFails",
	 [](Appliance &a) {
		 a.initrd = false;
		 // With this key the root is the UBI volume ubi0:rootfs instead of a disk device, and a
		 // failed mount is reported with messages of its own but the same exit code.
		 a.platform.emplace_back("support_ubifs_volume", "yes");
		 a.sb.fake("/bin/mount").reply(1);
	 },
	 {"-d", kWorkDir}, updt::kExitRootMount, "A:0:      ", "", {kStart},
	 {"updater_steps.cpp:N Fail to mount volume [ubi0:rootfs] on [/tmpRoot]",
	  "updater.cpp:N Fail to mount ubifs root on [/tmpRoot]"}},
	// -c runs the migrations of one event from the -p file's build: from 5004 no main-table row
	// of before_network_start, and the boot-event rows of the event (the LAN port count copied,
	// the package status emptied).
	{"SettingsMigrationOfOneEvent",
	 [](Appliance &a) {
		 // Read from the same -p file as the build number; the 2 comes back in the migration's
		 // first syslog line.
		 a.installed.emplace_back("smallfixnumber", "2");
		 // The source of the port count that MigrateCheckInfoMaxLanPort copies; the case expects
		 // its success line.
		 a.platform.emplace_back("maxlanport", "2");
		 a.sb.file("/var/lib/dpkg/status", "Package: old\n");
	 },
	 {"-c", "before_network_start", "-p", "/etc.defaults/VERSION"}, 0, "A:0:      ", "", {kStart},
	 {"migration.cpp:N Original info before upgrade, kyrversion: 5004, smallfixnumber: 2, event: before_network_start",
	  "boot_events.cpp:N [MigrateCheckInfoMaxLanPort] Success !"}},
	{"SettingsMigrationEventIsExact", nullptr, {"-c", "All", "-p", "/etc.defaults/VERSION"}, 255, "A:0:      ", "",
	 {kStart}, {"migration.cpp:N bad parameters: All"}},
	{"SettingsMigrationBuildZero", [](Appliance &a) { set_key(a.installed, "buildnumber", "0"); },
	 {"-c", "root_fs_ready", "-p", "/etc.defaults/VERSION"}, 255, "A:0:      ", "", {kStart},
	 {"migration.cpp:N bad original version number: 0, event: root_fs_ready"}},
	{"SettingsMigrationWithoutVersionFile", nullptr, {"-c", "before_service_start"}, 255, "A:0:      ", "", {kStart},
	 {"migration.cpp:N failed to get buildnumber from "}},
};

// Only carries the row. The appliance is built in the test body, so each case has its own root and
// no files pass from one case to the next.
class UpdaterRun : public ::testing::TestWithParam<Case> {};

// Runs one row and checks each trace the run leaves. The checks are EXPECT and not ASSERT, so one
// failing run shows all its differences at once.
TEST_P(UpdaterRun, ExitProgressMessageAndLog)
{
	const Case &c = GetParam();
	Appliance a;
	// Calling an empty std::function throws, so rows with a null setup must be skipped here.
	if (c.setup)
		c.setup(a);
	auto r = a.run(c.args);

	EXPECT_EQ(r.status, c.status) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), c.progress);
	// An empty expectation means that the file must be absent, not that it may be empty, hence the
	// test for its existence.
	if (c.message.empty())
		EXPECT_FALSE(a.sb.exists("/tmp/update.message")) << a.sb.read("/tmp/update.message");
	else
		EXPECT_EQ(a.sb.read("/tmp/update.message"), c.message);
	EXPECT_EQ(a.log_texts(), c.log);
	EXPECT_TRUE(in_order(a.syslog(), c.syslog));
}

// The names from the table make a single row selectable with a filter, as in
// "Table/UpdaterRun.ExitProgressMessageAndLog/Accepted". GoogleTest rejects duplicate or malformed
// names when it registers the tests.
INSTANTIATE_TEST_SUITE_P(Table, UpdaterRun, ::testing::ValuesIn(kCases),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The update machinery holds the progress file's lock while it reads; when the lock stays busy
// the updater drops that progress line and goes on with the upgrade.
TEST(Updater, BusyProgressFileIsSkipped)
{
	Appliance a;
	// A line the updater would not write itself, so that any write to the file would show.
	a.sb.file("/tmp/update.progress", "X:55:      ");
	// Lays out the appliance without starting the updater, because this test starts it from its
	// own shell line.
	a.lay();
	// The marker /tmp/held is created only once the lock is taken, and the loop waits for it, so
	// the updater cannot start before the lock is held. The 30 seconds must outlast the run, or a
	// late progress line would get through. The holder's output goes to /dev/null to keep it out
	// of the captured output, and exec makes the updater's exit status that of the whole command.
	auto r = a.sb.run({"/bin/sh", "-c",
			   "flock -x /tmp/update.progress sh -c 'touch /tmp/held; exec sleep 30' >/dev/null 2>&1 & "
			   "while [ ! -e /tmp/held ]; do sleep 0.01; done; exec " + kProgram});
	EXPECT_EQ(r.status, 0) << r.err;
	// Not just the first line but every progress line of the run was dropped, the final one
	// included.
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), "X:55:      ");
	EXPECT_EQ(a.log_texts(), (std::vector<std::string>{kStart, kAccepted, kDone}));
}

// The progress and message files lie in the world-writable /tmp and the updater writes them as
// root: a link planted at their names is not written through, a FIFO neither blocks the run nor
// is written. The run itself goes on.
TEST(Updater, PlantedLinkOrFifoAtAReportFileIsNotWritten)
{
	// Four runs, each with a new appliance: both report files, each planted as a link and as a
	// FIFO.
	for (const char *name : {"/tmp/update.progress", "/tmp/update.message"}) {
		for (const bool fifo : {false, true}) {
			SCOPED_TRACE(std::string(name) + (fifo ? " fifo" : " link"));
			Appliance a;
			// One KB too many for the system partition: the run writes the message file too.
			set_key(a.upgrade, "extractsize", "351192");
			// The target of the link. If the updater opened the planted name and followed it, this
			// content would change.
			a.sb.file("/etc/victim", "root:secret:0:0\n");
			a.lay();
			// Planted in the same shell command, just before the updater starts, so that it is in
			// place for the very first progress line.
			const std::string plant = fifo ? std::string("mkfifo ") + name : std::string("ln -s /etc/victim ") + name;
			auto r = a.sb.run({"/bin/sh", "-c", plant + " && exec " + kProgram});
			EXPECT_EQ(r.status, updt::kExitSpaceOrInstall) << r.err;
			EXPECT_EQ(a.sb.read("/etc/victim"), "root:secret:0:0\n");
			// test -L looks at the link itself and test -p at the kind of file, so this also
			// notices an updater that removed the planted file and made a regular one in its
			// place.
			const auto check = a.sb.run({"/bin/sh", "-c", std::string(fifo ? "test -p " : "test -L ") + name});
			EXPECT_EQ(check.status, 0) << name << " was replaced";
			EXPECT_TRUE(in_order(a.syslog(), {std::string("updater_steps.cpp:N ") + name + " is not a regular file, not written"}));
			// No accepted line is expected, because the system partition is measured before that
			// line is logged.
			EXPECT_EQ(a.log_texts(), (std::vector<std::string>{kStart, failed(16)}));
		}
	}
}

// The update log is emptied at the start of a run once it has grown beyond 10000 bytes.
TEST(Updater, UpdateLogIsResetBeyond10000Bytes)
{
	// The limit itself and one byte more: 10000 bytes are kept, 10001 are emptied.
	for (size_t size : {10000u, 10001u}) {
		SCOPED_TRACE(size);
		Appliance a;
		// The time stamp takes 19 characters, the tab and the newline one each. With these 21
		// taken off the filler, the old log is exactly size bytes long.
		const std::string old = "2020/01/01 00:00:00\t" + std::string(size - 21, 'x') + "\n";
		a.sb.file("/var/log/vexoupdate.log", old);
		// The option is refused right after the start line, so the run adds just this one line to
		// the log.
		a.run({"-q"});
		std::string log = a.sb.read("/var/log/vexoupdate.log");
		// rfind with position 0 matches only at the very beginning, so this asks whether the log
		// still starts with all of the old text.
		EXPECT_EQ(log.rfind(old, 0) == 0, size == 10000);
		// Skips the new line's time stamp, which differs from run to run. If the old log was kept,
		// the search for the tab starts behind it at 10000, otherwise at 0. The rest must be the
		// start text alone, so a second new line would fail too.
		EXPECT_EQ(log.substr(log.find('\t', size == 10000 ? old.size() : 0) + 1), kStart + "\n");
	}
}

// The script has neither execute permission nor an interpreter line, so it can only run when it is
// handed to a shell. It writes its current directory to a file, which is how the test learns where
// it was started.
TEST(Updater, BootLoaderScriptRunsInTheWorkDirectory)
{
	Appliance a;
	// The script's own exit status does not count.
	a.sb.file(kWorkDir + "/uboot_do_upd.sh", "pwd >/tmp/uboot.ran\nexit 3\n", 0644);
	auto r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/uboot.ran"), kWorkDir + "\n");
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), kCompleted);
	// The Accepted case expects this message when there is no script. Here it must be missing from
	// every syslog line.
	for (auto &line : a.syslog())
		EXPECT_EQ(line.find("Skip bootloader update"), std::string::npos) << line;
}

// -h is handled where it stands: after the start's progress and log line, before any check.
TEST(Updater, HelpPrintsTheUsageLines)
{
	Appliance a;
	// An empty record would end an analysis with kExitUpgradeRecord, so exit status 0 shows that
	// none took place.
	a.sb.file(kWorkDir + "/VERSION", "");
	// -q alone ends with 255. Placed after -h it is not reached, which shows that the options are
	// handled one by one in their order.
	auto r = a.run({"-h", "-q"});
	EXPECT_EQ(r.status, 0) << r.err;
	const std::string usage =
		"updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]\n"
		" -g: for group update\n"
		" -c: Do configuration upgrade\n"
		" -p: version file path for '-c' option \n"
		" -v: specify an avaible volume for upgrade task.\n"
		" -x: decompress hda1.tgz to VexoUpgrade.tar, default to mv hda1.tgz to VexoUpgrade.tar.gz\n"
		" -d: specify an upd@ter path and check version of system on disk.\n";
	// Must stop the test here: with a shorter output the subtraction below would wrap around and
	// substr would throw. Only the end of the output is compared, so other text may come before
	// the usage lines.
	ASSERT_GE(r.out.size(), usage.size());
	EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage);
	EXPECT_EQ(a.sb.read("/tmp/update.progress"), "A:0:      ");
	EXPECT_EQ(a.log_texts(), std::vector<std::string>{kStart});
}

// The installed system is looked at on its own device, mounted on /tmpRoot and force-unmounted.
TEST(Updater, DiskCheckMountsTheSystemDevice)
{
	// The key that selects the kind of model, and the exact mount command expected for it. The
	// empty key stands for a model with a plain system partition.
	const struct {
		const char *platformKey;
		std::vector<std::string> mount;
	} models[] = {{"", {"/bin/mount", "/dev/sda1", "/tmpRoot"}},
		      {"supportraid", {"/bin/mount", "/dev/md0", "/tmpRoot"}},
		      {"support_ubifs_volume", {"/bin/mount", "-t", "ubifs", "ubi0:rootfs", "/tmpRoot"}}};
	for (auto &m : models) {
		SCOPED_TRACE(m.platformKey);
		Appliance a;
		// Without this the -d option is refused before anything is mounted.
		a.initrd = false;
		if (*m.platformKey)
			a.platform.emplace_back(m.platformKey, "yes");
		a.sb.fake("/bin/mount").script(kMountInstalledRoot);
		auto r = a.run({"-d", kWorkDir});
		EXPECT_EQ(r.status, 0) << r.err;
		// The faked programs record their arguments, so the commands can be compared word for word
		// instead of by their effect.
		auto mounts = a.sb.fake("/bin/mount").calls();
		auto umounts = a.sb.fake("/bin/umount").calls();
		// An ASSERT, since the next line reads the first element. It also rules out a second
		// mount.
		ASSERT_EQ(mounts.size(), 1u);
		EXPECT_EQ(mounts[0].argv, m.mount);
		ASSERT_EQ(umounts.size(), 1u);
		// The unmount names the mount point and not the device, so it is the same for all three
		// models.
		EXPECT_EQ(umounts[0].argv, (std::vector<std::string>{"/bin/umount", "-f", "/tmpRoot"}));
	}
}

// The script leaves a marker file, which tells whether it ran. Both runs of a round share one
// appliance, so the -h run must come first: after the other one the marker could already be there.
TEST(Updater, NetworkInstallDisablesNcqFirst)
{
	for (bool initrd : {true, false}) {
		SCOPED_TRACE(initrd);
		Appliance a;
		a.initrd = initrd;
		a.sb.file("/usr/vexo/etc/rc.d/J30DisableNCQ.sh", "#!/bin/sh\ntouch /tmp/ncq\n", 0755);
		a.run({"-h"});
		EXPECT_EQ(a.sb.exists("/tmp/ncq"), false) << "-h ends the run before";
		// A short run that gets past the options without upgrading anything. Its exit status does
		// not matter here, only whether the script was started.
		a.run({"-c", "root_fs_ready"});
		// The marker appears only in a network install, when initrd is false; otherwise the script
		// is left alone although it exists.
		EXPECT_EQ(a.sb.exists("/tmp/ncq"), !initrd);
		// Checked in both directions: the message must be present when the script ran and absent
		// when it did not.
		EXPECT_EQ(in_order(a.syslog(), {"updater.cpp:N Disable NCQ done"}), !initrd);
	}
}

} // namespace
} // namespace vexo::test::updater
