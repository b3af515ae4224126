// updater: applies a system upgrade unpacked in the directory the program was started from.
//
// The normal mode runs the stages of kStages in order, reporting through the progress file, the
// message file and the update log, and ends with an exit code that the update machinery reads.
// `-d` compares an upgrade with the system installed on disk (network install only); `-c` runs
// the settings migrations of one boot event.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include "updater_internal.h"
#include "vexo/unique_fd.hpp"
#include "vexo/vendor_syscall.hpp"
#include "vexocore/diag.h"

UPDT_RUN gRun;

namespace {

// Images of a boot partition: the dedicated boot device, the UBI volume and the eMMC partition.
constexpr UPDT_PATCH_INFO kBootPartitionTable[3] = {
	{"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
	{"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
	{"vendor", "vendor", 0, 0, 0, 0, 0, 0, 0},
};

// Partitions of a RedBoot/FIS flash, in flash order.
constexpr UPDT_PATCH_INFO kMtdTable[6] = {
	{"RedBoot", "RedBoot.msys", 0, 0, 0, 0, 0, 0, 1},
	{"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
	{"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
	{"vendor", "vendor", 0, 0, 0, 0, 0, 0, 1},
	{"RedBoot Config", "RedBoot Config", 0, 0, 0, 0, 0, 0, 1},
	{"FIS Directory", "FIS Directory", 0, 0, 0, 0, 0, 0, 1},
};

constexpr UPDT_MTD_DEVICE kMtdDevices[] = {
	{"RedBoot", "/dev/mtd0"}, {"zImage", "/dev/mtd1"},         {"rd.gz", "/dev/mtd2"},
	{"vendor", "/dev/mtd3"},  {"RedBoot Config", "/dev/mtd4"}, {"FIS Directory", "/dev/mtd5"},
	{nullptr, nullptr},
};

constexpr char kUsage[] =
	"updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]\n"
	" -g: for group update\n"
	" -c: Do configuration upgrade\n"
	" -p: version file path for '-c' option \n"
	" -v: specify an avaible volume for upgrade task.\n"
	" -x: decompress hda1.tgz to VexoUpgrade.tar, default to mv hda1.tgz to VexoUpgrade.tar.gz\n"
	" -d: specify an upd@ter path and check version of system on disk.\n";

constexpr char kHelp[] =
	"Applies the system upgrade unpacked in the directory this program was started from: checks\n"
	"the upgrade against the installed system, patches the boot images, places the new system\n"
	"on the upgrade volume and migrates the settings. Progress: /tmp/update.progress; reason of\n"
	"a refusal: /tmp/update.message; history: /var/log/vexoupdate.log.\n\n";

constexpr char kRebootMessage[] = "Please reboot the system and upgrade immediately.";
constexpr char kBootLoaderScript[] = "uboot_do_upd.sh";
constexpr char kNcqScript[] = "/usr/vexo/etc/rc.d/J30DisableNCQ.sh";

struct Options {
	bool diskCheck = false; // -d
	bool configMode = false; // -c
	char event[64] = "";
	char versionFile[128] = ""; // -p
};

// Copies an option's argument into its buffer. An argument that does not fit is refused rather
// than cut: a cut path or event name would name something else.
template <size_t N> bool take_arg(char (&dst)[N], const char *arg)
{
	if (std::strlen(arg) >= N)
		return false;
	std::memcpy(dst, arg, std::strlen(arg) + 1);
	return true;
}

// The progress value a usage error leaves, whatever the exit code.
constexpr int kUsageErrorProgress = -21;

// 1: go on with the run; otherwise the exit code (0 after -h, -1 for a usage error).
constexpr int kGoOn = 1;

int parse_options(int argc, char **argv, Options &opt)
{
	int c;
	while ((c = ::getopt(argc, argv, "hgxsv:r:c:p:d:")) != -1) {
		bool ok = true;
		switch (c) {
		case 'h':
			std::fputs(kHelp, stdout);
			std::fputs(kUsage, stdout);
			return 0;
		case 'g':
			gRun.group = true;
			break;
		case 'x':
			gRun.decompress = true;
			break;
		case 's':
			gRun.endWithS = true;
			break;
		case 'r':
			gRun.reinstall = true;
			ok = take_arg(gRun.volume, optarg);
			break;
		case 'd':
			opt.diskCheck = true;
			ok = take_arg(gRun.volume, optarg);
			break;
		case 'v':
			ok = take_arg(gRun.volume, optarg);
			break;
		case 'c':
			opt.configMode = true;
			ok = take_arg(opt.event, optarg);
			break;
		case 'p':
			ok = take_arg(opt.versionFile, optarg);
			break;
		default:
			c = optopt;
			ok = false;
			break;
		}
		if (!ok) {
			VLOG_ERR("updater: invalid option [%c]", c);
			UPDTProgressSet('A', kUsageErrorProgress);
			return -1;
		}
	}
	return kGoOn;
}

// ---- -d: the upgrade at a path against the system on disk ----

int disk_version_check()
{
	if (!gRun.networkInstall) {
		VLOG_ERR("Bad parameters: is network install: %d", gRun.networkInstall);
		return -1;
	}
	int result = 0;
	if (gRun.ubi) {
		if (UPDTMountUbiVolume("ubi0:rootfs", kTmpRoot, 1) != 0) {
			VLOG_ERR("Fail to mount ubifs root on [%s]", kTmpRoot);
			result = updt::kExitRootMount;
		}
	} else {
		char dev[32] = "";
		if (VEXODiskSysDevicePathGet(dev, sizeof dev) < 0 || UPDTMountRootPartition(dev) != 0) {
			VLOG_ERR("fail to mount root partition at %s", dev);
			result = updt::kExitRootMount;
		}
	}
	if (result == 0) {
		UPDT_SYS_VERSION installed;
		UPDT_PATCH_VERSION upgrade;
		int code = 0;
		if (UPDTGetSysVersion(kTmpRoot, &installed, &code) != 0 ||
		    UPDTGetPatchVersion(gRun.volume, &upgrade, &code) != 0 ||
		    UPDTCheckVersion(&installed, &upgrade, 1, 1, &code) != 0)
			result = code;
	}
	UPDTUmountForce(kTmpRoot);
	return result;
}

// ---- -c: the settings migrations of one boot event ----

int config_update_mode(const Options &opt)
{
	return UPDTConfigUpdateMode(opt.event, opt.versionFile);
}

// ---- the normal mode ----

void choose_patch_layout()
{
	if (gRun.usbBoot || gRun.ubi) {
		std::memcpy(gRun.patch, kBootPartitionTable, sizeof kBootPartitionTable);
		gRun.patchCount = 3;
		VLOG_ERR("The VexoBoot partitions exist.");
	} else if (gRun.emmc) {
		std::memcpy(gRun.emmcPatch, kBootPartitionTable, sizeof kBootPartitionTable);
		gRun.emmcPatchCount = 3;
		VLOG_ERR("The Emmc exist.");
	}
	// Every model without a dedicated boot device or UBI volume, eMMC ones too, has the
	// RedBoot/FIS flash.
	if (!gRun.ubi && !gRun.usbBoot) {
		std::snprintf(gRun.fisDevice, sizeof gRun.fisDevice, "%s", "/dev/mtd5");
		std::memcpy(gRun.patch, kMtdTable, sizeof kMtdTable);
		gRun.patchCount = 6;
		gRun.mtdDevices = kMtdDevices;
		VLOG_ERR("This is junior, gszDevMtdPartition=[%s]", gRun.fisDevice);
	}
}

// The work directory is the folder of the program itself (of argv[0]), or the volume's
// "upd@te" when argv[0] names no folder; it becomes the current directory.
bool enter_work_dir(const char *argv0)
{
	const char *slash = std::strrchr(argv0, '/');
	int rc = 0;
	if (std::strlen(argv0) >= sizeof gRun.workDir) {
		errno = ENAMETOOLONG;
		rc = -1;
	} else {
		if (slash) {
			const size_t len = static_cast<size_t>(slash - argv0);
			std::memcpy(gRun.workDir, argv0, len);
			gRun.workDir[len] = '\0';
			if (len == 0) // the program stands in "/"
				std::strcpy(gRun.workDir, "/");
		} else {
			std::snprintf(gRun.workDir, sizeof gRun.workDir, "%s/upd@te", gRun.volume);
		}
		rc = ::chdir(gRun.workDir);
	}
	if (rc != 0) {
		VLOG_ERR("fail to chdir, errno = %d, %s", errno, std::strerror(errno));
		gRun.code = updt::kExitWorkDir;
		return false;
	}
	if (!::getcwd(gRun.workDir, sizeof gRun.workDir)) {
		VLOG_ERR("fail to get the work directory, errno = %d, %s", errno, std::strerror(errno));
		gRun.code = updt::kExitWorkDir;
		return false;
	}
	return true;
}

// A stage returns true to go on; on failure it sets gRun.code (a stage may also end the run
// without an error) and returns false.
bool stage_analyze()
{
	const int rc = UPDTAnalyze(gRun.networkInstall, &gRun.patchVersion);
	if (rc != 0) {
		VLOG_ERR("fail to analyze, error = %d, %s", rc, std::strerror(errno));
		gRun.code = rc;
		return false;
	}
	UPDTProgressSet('A', 100);
	return true;
}

void mtd_driver_buffer(long allocate)
{
	// Kernels without the vendor call need no driver buffer.
	if (vexo::vendor_syscall(vexo::kSysMtdDriverBuffer, allocate) < 0 && errno != ENOSYS) {
		VLOG_ERR("fail to malloc mtd driver buffer, error = %d, %s", errno, std::strerror(errno));
		UPDTExtraMsgSet(kRebootMessage);
		gRun.code = updt::kExitMtdBuffer;
	}
}

bool stage_mtd_buffer()
{
	mtd_driver_buffer(1);
	return gRun.code == 0;
}

bool stage_boot_loader_script()
{
	UPDTProgressSet('P', 0);
	static const char kTag[] = "VEXORedBootUpdCheckAndApply";
	if (::access(kBootLoaderScript, F_OK) != 0) {
		VLOG_ERR("%s(%d): Skip bootloader update, no %s exists", kTag, __LINE__, kBootLoaderScript);
		return true;
	}
	// Run from the work directory, the current one; the script's own exit status is its own.
	char cmd[64];
	std::snprintf(cmd, sizeof cmd, "/bin/sh %s", kBootLoaderScript);
	if (std::system(cmd) == -1) {
		VLOG_ERR("%s(%d):Execute %s Error", kTag, __LINE__, cmd);
		VLOG_ERR("fail to check if the uboot update is needed");
		gRun.code = updt::kExitPrepare;
		return false;
	}
	return true;
}

// Step 7: the patch path of this model's boot-device kind. eMMC models patch their RedBoot/FIS
// flash after the eMMC partition.
bool stage_boot_patch()
{
	if (gRun.usbBoot)
		return UPDTBootDevicePatch();
	if (gRun.ubi)
		return UPDTUbiPatch();
	if (gRun.emmc && !UPDTEmmcPatch())
		return false;
	return UPDTFisPatch();
}

bool stage_flash_finish()
{
	VLOG_ERR("==== Finish flash update ====");
	UPDTProgressSet('C', 0);
	return true;
}

bool stage_complete()
{
	static const char kDone[] = "Congratulation!! The update has been completed!!";
	UPDTProgressSet('C', 100);
	VLOG_ERR("==== Finish config update ====");
	UPDTProgressSet(gRun.endWithS ? 'S' : 'R', 0);
	VLOG_ERR("%s", kDone);
	UPDTLogAppend(kDone);
	return true;
}

enum Skip : unsigned {
	kSkipReinstall = 1, // not with -r
	kSkipGroup = 2,     // not with -g
};

struct Stage {
	const char *name;
	bool (*run)();
	unsigned skip;
};

// The normal mode's stages, in order.
constexpr Stage kStages[] = {
	{"analysis", stage_analyze, kSkipReinstall | kSkipGroup},
	{"MTD driver buffer", stage_mtd_buffer, 0},
	{"boot-loader script", stage_boot_loader_script, 0},
	{"boot patch", stage_boot_patch, 0},
	{"flash finish", stage_flash_finish, 0},
	{"archive placement", UPDTPlaceArchive, kSkipReinstall | kSkipGroup},
	{"settings migration", UPDTConfigUpdateStage, 0},
	{"completion", stage_complete, 0},
};

// Runs the stages; true when every one of them ran to its end.
bool run_stages()
{
	for (const Stage &s : kStages) {
		if ((s.skip & kSkipReinstall && gRun.reinstall) || (s.skip & kSkipGroup && gRun.group))
			continue;
		if (!s.run())
			return false;
	}
	return true;
}

// The roll-back after the failures that set gRun.rollback: the boot images and flash
// partitions go back to what they were before the patch, and what the placement put on the
// volume is removed. False when the roll-back could not even start (the UBI volume could not be
// mounted): the work directory's backups are then kept.
bool roll_back()
{
	if (gRun.ubi) {
		static const char kPatchVolume[] = "ubi0:patch";
		if (UPDTMountUbiVolume(kPatchVolume, kBootMount, 1) != 0) {
			VLOG_ERR("Fail to mount [%s]", kPatchVolume);
			return false;
		}
		if (UPDTUbifsRestore() != 0)
			VLOG_ERR("fail to rollback flash (restore)");
		UPDTUmountForce(kBootMount);
	} else {
		// The eMMC patch unmounted its partition when it was done: the files go back into it
		// mounted again.
		static const char kEmmcPartition[] = "/dev/sda4";
		if (gRun.emmc) {
			if (UPDTMountUbiVolume(kEmmcPartition, kBootMount, 0) != 0) {
				VLOG_ERR("Fail to mount [%s]", kEmmcPartition);
			} else {
				VEXOBootRestorePatch(gRun.emmcPatch, gRun.emmcPatchCount);
				UPDTUmountForce(kBootMount);
			}
		}
		// A dedicated boot device read no FIS list: there is nothing to write back to flash.
		if (gRun.fisList && UPDTRollBack(gRun.fisList, gRun.fisCount) != 0)
			VLOG_ERR("UPDTRollBack() fail");
	}
	UPDTCleanUpgradeFiles();
	return true;
}

// Every path of the normal mode after the start directory was opened ends here.
void end_of_run(bool completed, vexo::UniqueFd &startDir)
{
	bool removeBackup = completed;
	if (gRun.rollback && !gRun.group)
		removeBackup = roll_back();
	if (removeBackup) {
		char backup[sizeof gRun.workDir + 8];
		std::snprintf(backup, sizeof backup, "%s/%s", gRun.workDir, "b@ckup");
		const int rc = VLIBCExec("/bin/rm", "-rf", backup, nullptr, nullptr);
		if (rc != 0)
			VLOG_ERR("fail to remove %s [%d]", backup, rc);
	}
	mtd_driver_buffer(0);
	std::free(gRun.fisList);
	gRun.fisList = nullptr;
	if (::fchdir(startDir.get()) != 0)
		gRun.code = updt::kExitReturnStartDir;
	startDir.reset();
}

int finish()
{
	if (gRun.code != 0) {
		char msg[64];
		std::snprintf(msg, sizeof msg, "Failed to accomplish the update! (errno = %d)", gRun.code);
		VLOG_ERR("%s", msg);
		UPDTLogAppend(msg);
	}
	UPDTProgressSet(gRun.letter, -gRun.code);
	return gRun.code;
}

int normal_mode(const char *argv0)
{
	VLOG_ERR("==== Start flash update ====");
	choose_patch_layout();
	vexo::UniqueFd startDir(::open(".", O_RDONLY | O_CLOEXEC));
	if (!startDir) {
		VLOG_ERR("fail to open current directory. errno=%d, %s", errno, std::strerror(errno));
		gRun.code = updt::kExitOpenStartDir;
		return finish();
	}
	bool completed = false;
	if (enter_work_dir(argv0)) {
		UPDTProgressSet('A', 10);
		completed = run_stages();
	}
	end_of_run(completed, startDir);
	return finish();
}

} // namespace

int main(int argc, char **argv)
{
	gRun.usbBoot = VEXOManutilIsUsbBoot();
	gRun.ubi = VLIBCSupportUbifsVolume();
	gRun.emmc = VLIBCSupportGet("support_emmc_boot");

	VLOG_ERR("Start of the updater...");
	UPDTProgressSet('A', 0);
	UPDTLogReset();
	UPDTLogAppend("Start of the update...");
	std::strcpy(gRun.volume, "/volume1");

	Options opt;
	if (int rc = parse_options(argc, argv, opt); rc != kGoOn)
		return rc;

	if (::access("/initrd", F_OK) != 0) {
		gRun.networkInstall = true;
		if (::access(kNcqScript, F_OK) == 0 && UPDTExecute(kNcqScript) == 0)
			VLOG_ERR("Disable NCQ done");
	}

	if (opt.diskCheck)
		return disk_version_check();
	if (opt.configMode)
		return config_update_mode(opt);
	return normal_mode(argc > 0 ? argv[0] : "");
}
