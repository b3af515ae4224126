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

#include "analysis.h"
#include "boot_patch.h"
#include "boot_target.h"
#include "emmc_partition.h"
#include "flash_patch.h"
#include "migration.h"
#include "mounts.h"
#include "placement.h"
#include "report.h"
#include "shell.h"
#include "ubi_volume.h"
#include "updater.h"
#include "version.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexosdk/boot.h"
#include "vexosdk/disk.h"
#include "vexo/unique_fd.hpp"
#include "vexo/vendor_syscall.hpp"
#include "vexocore/diag.h"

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

int parse_options(UPDT_RUN &run, int argc, char **argv, Options &opt)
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
			run.group = true;
			break;
		case 'x':
			run.decompress = true;
			break;
		case 's':
			run.endWithS = true;
			break;
		case 'r':
			run.reinstall = true;
			ok = take_arg(run.volume, optarg);
			break;
		case 'd':
			opt.diskCheck = true;
			ok = take_arg(run.volume, optarg);
			break;
		case 'v':
			ok = take_arg(run.volume, optarg);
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
			UPDTProgressSet(run, 'A', kUsageErrorProgress);
			return -1;
		}
	}
	return kGoOn;
}

// ---- -d: the upgrade at a path against the system on disk ----

int disk_version_check(const UPDT_RUN &run)
{
	if (!run.networkInstall) {
		VLOG_ERR("Bad parameters: is network install: %d", run.networkInstall);
		return -1;
	}
	int result = 0;
	if (run.ubi) {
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
		    UPDTGetPatchVersion(run.volume, &upgrade, &code) != 0 ||
		    UPDTCheckVersion(&installed, &upgrade, 1, 1, &code) != 0)
			result = code;
	}
	UPDTUmountForce(kTmpRoot);
	return result;
}

// ---- -c: the settings migrations of one boot event ----

int config_update_mode(const Options &opt)
{
	return config_update_for_event(opt.event, opt.versionFile);
}

// ---- the normal mode ----

void choose_patch_layout(UPDT_RUN &run)
{
	if (run.usbBoot || run.ubi) {
		std::memcpy(run.patch, kBootPartitionTable, sizeof kBootPartitionTable);
		run.patchCount = 3;
		VLOG_ERR("The VexoBoot partitions exist.");
	} else if (run.emmc) {
		std::memcpy(run.emmcPatch, kBootPartitionTable, sizeof kBootPartitionTable);
		run.emmcPatchCount = 3;
		VLOG_ERR("The Emmc exist.");
	}
	// Every model without a dedicated boot device or UBI volume, eMMC ones too, has the
	// RedBoot/FIS flash.
	if (!run.ubi && !run.usbBoot) {
		std::snprintf(run.fisDevice, sizeof run.fisDevice, "%s", "/dev/mtd5");
		std::memcpy(run.patch, kMtdTable, sizeof kMtdTable);
		run.patchCount = 6;
		run.mtdDevices = kMtdDevices;
		VLOG_ERR("This is junior, gszDevMtdPartition=[%s]", run.fisDevice);
	}
}

// The work directory is the folder of the program itself (of argv[0]), or the volume's
// "upd@te" when argv[0] names no folder; it becomes the current directory.
bool enter_work_dir(UPDT_RUN &run, const char *argv0)
{
	const char *slash = std::strrchr(argv0, '/');
	int rc = 0;
	if (std::strlen(argv0) >= sizeof run.workDir) {
		errno = ENAMETOOLONG;
		rc = -1;
	} else {
		if (slash) {
			const size_t len = static_cast<size_t>(slash - argv0);
			std::memcpy(run.workDir, argv0, len);
			run.workDir[len] = '\0';
			if (len == 0) // the program stands in "/"
				std::strcpy(run.workDir, "/");
		} else {
			std::snprintf(run.workDir, sizeof run.workDir, "%s/upd@te", run.volume);
		}
		rc = ::chdir(run.workDir);
	}
	if (rc != 0) {
		VLOG_ERR("fail to chdir, errno = %d, %s", errno, std::strerror(errno));
		run.code = updt::kExitWorkDir;
		return false;
	}
	if (!::getcwd(run.workDir, sizeof run.workDir)) {
		VLOG_ERR("fail to get the work directory, errno = %d, %s", errno, std::strerror(errno));
		run.code = updt::kExitWorkDir;
		return false;
	}
	return true;
}

// A stage returns true to go on; on failure it sets run.code (a stage may also end the run
// without an error) and returns false.
bool stage_analyze(UPDT_RUN &run)
{
	const int rc = UPDTAnalyze(run, &run.patchVersion);
	if (rc != 0) {
		VLOG_ERR("fail to analyze, error = %d, %s", rc, std::strerror(errno));
		run.code = rc;
		return false;
	}
	UPDTProgressSet(run, 'A', 100);
	return true;
}

void mtd_driver_buffer(UPDT_RUN &run, long allocate)
{
	// Kernels without the vendor call need no driver buffer.
	if (vexo::vendor_syscall(vexo::kSysMtdDriverBuffer, allocate) < 0 && errno != ENOSYS) {
		VLOG_ERR("fail to malloc mtd driver buffer, error = %d, %s", errno, std::strerror(errno));
		extra_msg_set(kRebootMessage);
		run.code = updt::kExitMtdBuffer;
	}
}

bool stage_mtd_buffer(UPDT_RUN &run)
{
	mtd_driver_buffer(run, 1);
	return run.code == 0;
}

bool stage_boot_loader_script(UPDT_RUN &run)
{
	UPDTProgressSet(run, 'P', 0);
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
		run.code = updt::kExitPrepare;
		return false;
	}
	return true;
}

bool stage_flash_finish(UPDT_RUN &run)
{
	VLOG_ERR("==== Finish flash update ====");
	UPDTProgressSet(run, 'C', 0);
	return true;
}

bool stage_complete(UPDT_RUN &run)
{
	static const char kDone[] = "Congratulation!! The update has been completed!!";
	UPDTProgressSet(run, 'C', 100);
	VLOG_ERR("==== Finish config update ====");
	UPDTProgressSet(run, run.endWithS ? 'S' : 'R', 0);
	VLOG_ERR("%s", kDone);
	UPDTLogAppend(kDone);
	return true;
}

struct Stage {
	const char *name;
	bool (*step)(UPDT_RUN &run);
	unsigned skip; // UPDTSkip flags
};

// The normal mode's stages, in order.
constexpr Stage kStages[] = {
	{"analysis", stage_analyze, kSkipReinstall | kSkipGroup},
	{"MTD driver buffer", stage_mtd_buffer, 0},
	{"boot-loader script", stage_boot_loader_script, 0},
	{"boot patch", boot_patch_stage, 0},
	{"flash finish", stage_flash_finish, 0},
	{"archive placement", place_archive, kSkipReinstall | kSkipGroup},
	{"settings migration", [](UPDT_RUN &run) { return config_update_stage(run); }, 0},
	{"completion", stage_complete, 0},
};

// Runs the stages; true when every one of them ran to its end.
bool run_stages(UPDT_RUN &run)
{
	for (const Stage &s : kStages) {
		if (is_skipped(run, s.skip))
			continue;
		if (!s.step(run))
			return false;
	}
	return true;
}

// The roll-back after the failures that set run.rollback: the boot images and flash
// partitions go back to what they were before the patch, and what the placement put on the
// volume is removed. False when the roll-back could not even start (the UBI volume could not be
// mounted) or the flash could not be written back: the work directory's backups are then kept.
bool roll_back(UPDT_RUN &run)
{
	bool restored = true;
	if (run.ubi) {
		static const char kPatchVolume[] = "ubi0:patch";
		if (UPDTMountUbiVolume(kPatchVolume, kBootMount, 1) != 0) {
			VLOG_ERR("Fail to mount [%s]", kPatchVolume);
			return false;
		}
		if (UPDTUbifsRestore(run) != 0)
			VLOG_ERR("fail to rollback flash (restore)");
		UPDTUmountForce(kBootMount);
	} else {
		// The eMMC patch unmounted its partition when it was done: the files go back into it
		// mounted again.
		if (run.emmc) {
			if (UPDTMountUbiVolume(kEmmcPartition, kBootMount, 0) != 0) {
				VLOG_ERR("Fail to mount [%s]", kEmmcPartition);
			} else {
				VEXOBootRestorePatch(run, run.emmcPatch, run.emmcPatchCount);
				UPDTUmountForce(kBootMount);
			}
		}
		// A dedicated boot device read no FIS list: there is nothing to write back to flash.
		if (run.fisList && UPDTRollBack(run, run.fisList, run.fisCount) != 0) {
			VLOG_ERR("UPDTRollBack() fail");
			// The flash's backups are all that is left of the old flash: the next run restores
			// from them.
			restored = false;
		}
	}
	UPDTCleanUpgradeFiles(run);
	return restored;
}

// Every path of the normal mode after the start directory was opened ends here.
void end_of_run(UPDT_RUN &run, bool completed, vexo::UniqueFd &startDir)
{
	char backup[sizeof run.workDir + 8];
	std::snprintf(backup, sizeof backup, "%s/%s", run.workDir, "b@ckup");
	bool removeBackup = completed;
	if (run.rollback && !run.group)
		removeBackup = roll_back(run);
	if (removeBackup) {
		flash_patch_settled(run);
		const int rc = VLIBCExec("/bin/rm", "-rf", backup, nullptr, nullptr);
		if (rc != 0)
			VLOG_ERR("fail to remove %s [%d]", backup, rc);
	} else if (!completed && run.code == 0) {
		// The run ended early without an error (no release to migrate the settings from): the
		// flash patch and the archive placement went through and nothing is rolled back, so the
		// patch is settled. A later run must not take the new flash for a cut patch and write the
		// old one back. The backup itself stays, as after every run that did not complete.
		if (flash_patch_settled(run))
			VLOG_ERR("the update ended before the settings migration: the flash patch stands, its backup stays in %s",
				 backup);
	}
	mtd_driver_buffer(run, 0);
	std::free(run.fisList);
	run.fisList = nullptr;
	if (::fchdir(startDir.get()) != 0)
		run.code = updt::kExitReturnStartDir;
	startDir.reset();
}

int finish(UPDT_RUN &run)
{
	if (run.code != 0) {
		char msg[64];
		std::snprintf(msg, sizeof msg, "Failed to accomplish the update! (errno = %d)", run.code);
		VLOG_ERR("%s", msg);
		UPDTLogAppend(msg);
	}
	UPDTProgressSet(run, run.letter, -run.code);
	return run.code;
}

int normal_mode(UPDT_RUN &run, const char *argv0)
{
	VLOG_ERR("==== Start flash update ====");
	choose_patch_layout(run);
	vexo::UniqueFd startDir(::open(".", O_RDONLY | O_CLOEXEC));
	if (!startDir) {
		VLOG_ERR("fail to open current directory. errno=%d, %s", errno, std::strerror(errno));
		run.code = updt::kExitOpenStartDir;
		return finish(run);
	}
	bool completed = false;
	if (enter_work_dir(run, argv0)) {
		UPDTProgressSet(run, 'A', 10);
		completed = run_stages(run);
	}
	end_of_run(run, completed, startDir);
	return finish(run);
}

} // namespace

int updater_main(int argc, char **argv)
{
	UPDT_RUN run{};
	run.usbBoot = VEXOManutilIsUsbBoot();
	run.ubi = VLIBCSupportUbifsVolume();
	run.emmc = VLIBCSupportGet("support_emmc_boot");

	VLOG_ERR("Start of the updater...");
	UPDTProgressSet(run, 'A', 0);
	UPDTLogReset();
	UPDTLogAppend("Start of the update...");
	std::strcpy(run.volume, "/volume1");

	Options opt;
	if (int rc = parse_options(run, argc, argv, opt); rc != kGoOn)
		return rc;

	if (::access("/initrd", F_OK) != 0) {
		run.networkInstall = true;
		if (::access(kNcqScript, F_OK) == 0 && UPDTExecute(kNcqScript) == 0)
			VLOG_ERR("Disable NCQ done");
	}

	if (opt.diskCheck)
		return disk_version_check(run);
	if (opt.configMode)
		return config_update_mode(opt);
	return normal_mode(run, argc > 0 ? argv[0] : "");
}
