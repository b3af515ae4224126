// The updater's shared state and the functions its two sources give each other: the main flow
// (updater.cpp: options, modes, the stage driver) and the stage steps (updater_steps.cpp: the
// report files, version records, pre-upgrade analysis and the mount helpers).
#pragma once

#include <cstdint>
#include <string>

#include "exit_code.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexosdk/boot.h"
#include "vexosdk/disk.h"
#include "vexosdk/mtd.h"
#include "vexosdk/volume.h"

// Fixed paths of the run.
inline constexpr char kProgressFile[] = "/tmp/update.progress";
inline constexpr char kMessageFile[] = "/tmp/update.message";
inline constexpr char kUpdateLog[] = "/var/log/vexoupdate.log";
inline constexpr char kTmpRoot[] = "/tmpRoot";
inline constexpr char kBootMount[] = "/tmp/bootmnt";

// The installed system's version record.
struct UPDT_SYS_VERSION {
	char unique[129]; // model identifier
	int majorversion;
	int minorversion;
	int version; // majorversion * 100 + minorversion % 100
	int buildnumber;
	int buildphase;
};

// The upgrade's version record; the four sizes are in KB.
struct UPDT_PATCH_VERSION {
	char unique[129];
	int majorversion;
	int minorversion;
	int buildphase;
	int buildnumber;
	int version;
	int64_t extractsize;
	int64_t packageextractsize;
	int64_t indexdbextractsize;
	int64_t vexohdpackimgextractsize;
};

// One image of a boot-partition or flash patch.
struct UPDT_PATCH_INFO {
	const char *name; // name on the boot partition, or of the MTD partition
	const char *file; // the new image's file name in the work directory
	uint32_t start;   // flash start address
	uint32_t datalen; // data length in bytes
	uint32_t size;    // partition size
	int32_t balance;  // spare erase blocks
	int32_t blocks;   // erase blocks moved to (+) or from (-) the partition
	int32_t update;   // 1: the upgrade carries the image and it will be installed
	int32_t required; // 1: the upgrade must carry the image
};

// A flash partition name and its MTD device.
struct UPDT_MTD_DEVICE {
	const char *name;
	const char *device;
};

// The process-wide state of one run: set by main and the options, read and set by the stages.
struct UPDT_RUN {
	// Boot-device kind, computed before the options.
	bool usbBoot; // dedicated boot device
	bool ubi;     // boot images on a UBI flash volume
	bool emmc;    // boot from an eMMC partition
	bool networkInstall; // no "/initrd": the upgrade runs from a network-install environment
	bool group;       // -g
	bool decompress;  // -x
	bool endWithS;    // -s
	bool reinstall;   // -r
	char volume[32];  // upgrade volume, default "/volume1"
	char workDir[256];
	// Patch tables: the active one, and the eMMC partition's own.
	UPDT_PATCH_INFO patch[6];
	int patchCount;
	UPDT_PATCH_INFO emmcPatch[3];
	int emmcPatchCount;
	char fisDevice[32]; // RedBoot FIS directory device
	const UPDT_MTD_DEVICE *mtdDevices; // partition-name-to-device map, ends at a null name
	VEXO_FIS_DIR_ENTRY *fisList; // FIS directory entries read by the flash patch, freed at the end of the run
	int fisCount;
	UPDT_PATCH_VERSION patchVersion; // filled by the analysis
	char letter; // current progress letter
	int code;    // 0 or the error code: the exit code and, negated, the last progress value
	bool rollback; // a failure after which the end of the run restores the boot images
};

extern UPDT_RUN gRun;

// Report files.
void UPDTProgressSet(char letter, int value); // also makes letter the run's current one
int UPDTProgressWrite(const char *szPath, const char *szText, int wait);
void UPDTLogAppend(const char *szText);
void UPDTLogReset();
void UPDTExtraMsgSet(const char *szText); // the user-facing reason in the message file

// Runs szCmd through the system shell and waits: its exit status, or -1 when the shell could
// not be run or the command did not exit normally.
int UPDTExecute(const char *szCmd);

// Version records and the pre-upgrade analysis. Codes: 5 root mount, 6 installed record,
// 7 upgrade record, 8 installed model, 9 upgrade model, 10 build not newer, 12 other model,
// 13 major version below 2, 16 space, 20 installed release too old.
int UPDTGetSysVersion(const char *szRoot, UPDT_SYS_VERSION *pVer, int *pCode);
int UPDTGetPatchVersion(const char *szDir, UPDT_PATCH_VERSION *pVer, int *pCode);
int UPDTCheckVersion(const UPDT_SYS_VERSION *pSys, const UPDT_PATCH_VERSION *pPatch, int networkInstall,
		     int allowEqualBuild, int *pCode);
int UPDTAnalyze(int networkInstall, UPDT_PATCH_VERSION *pPatch);
int UPDTSysPartitionCheckSize(int64_t extractKB);
int UPDTSysPartitionCheckResizable(uint64_t sectors);

// Mounts: 0, or the failing command's exit status.
int UPDTMountRootPartition(const char *szDevice);
int UPDTMountUbiVolume(const char *szVolume, const char *szDir, int ubifs);
int UPDTUmountForce(const char *szPath);

// The boot patch, one path per boot-device kind (boot_patch.cpp: dedicated boot device, UBI
// volume, eMMC partition; flash_patch.cpp: the RedBoot/FIS flash). Each writes its progress, and
// on failure sets gRun.code (and gRun.rollback where the end of the run must roll back) and
// returns false; true when the run goes on.
bool UPDTBootDevicePatch();
bool UPDTUbiPatch();
bool UPDTEmmcPatch();
bool UPDTFisPatch();

// Roll-back helpers of the end of the run: 0, or -1 when something could not be restored.
int VEXOBootRestorePatch(UPDT_PATCH_INFO *rows, int count);
int UPDTUbifsRestore();
int UPDTRollBack(const VEXO_FIS_DIR_ENTRY *fisList, int count);

// Placement of the system archive and side files on the volume (placement.cpp): true to go on,
// false with gRun.code 26 (and gRun.rollback) when it failed. UPDTCleanUpgradeFiles removes
// what the placement put on the volume.
bool UPDTPlaceArchive();
void UPDTCleanUpgradeFiles();

// The settings migrations of a normal run (migration.cpp): false when the run must go straight
// to its end (the installed release's VERSION could not be read), true otherwise.
bool UPDTConfigUpdateStage();
// The settings-migration mode (-c event, -p version file): the exit code, 0 or -1.
int UPDTConfigUpdateMode(const char *szEvent, const char *szVersionFile);

// ---- the boot-partition image patch (boot_patch.cpp) ----

// The images of the rows (work directory: the current one) and what the partition holds
// already: 0, or -1 when a required image is missing or a stat fails.
int VEXOBootInitPatch(UPDT_PATCH_INFO *rows, int count);
// The partition's images that the rows replace, and its checksum list, into "vexob@ckup" on
// the volume: 0, or -1.
int VEXOBootBackupPatch(UPDT_PATCH_INFO *rows, int count);
// The new images and checksum list onto the mounted boot partition: 0, -1, or the code (6 to 9)
// of a version record that cannot be read.
int VEXOBootInstallPatch(UPDT_PATCH_INFO *rows, int count, int reinstall);
// Replaces the line holding szPattern in szTarget by the first such line of szSource: 0 or -1.
int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern);
// The NAND MTD device of a UBI image (*pszDevice NULL for another name): 0, or -1 for NULL.
int UPDTUbiMtdDeviceGet(const char *szName, const char **pszDevice);
// flash_erase of the whole device; nandwrite of szFile (padded) onto it: 0 or -1.
int UPDTMtdErase(const char *szDevice);
int UPDTMtdWrite(const char *szDevice, const char *szFile);

// A word for a shell command line that stands for sz and nothing else: sz itself when it holds
// only characters without meaning to the shell, else sz in single quotes.
std::string UPDTShellQuote(const char *sz);

// ---- The RedBoot/FIS flash patch (flash_patch.cpp) ----
// The FIS list is the directory read from gRun.fisDevice: count entries of VEXO_FIS_ENTRY_SIZE
// bytes. The patch rows are gRun.patch / gRun.patchCount. Each returns 0, or -1 on failure.
int UPDTInitPatchInfo(const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTBackupOldPartition(const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTDoPatch(const VEXO_FIS_DIR_ENTRY *fisList, int count);
int ErrUPDTAdjustPartitionSize(UPDT_PATCH_INFO *rows, int count);
// The MTD device of a partition name (gRun.mtdDevices, without regard to case), or null.
const char *SzUPDTGetDeviceByName(const char *szName);
// The index of the FIS entry named szName (without regard to case), or -1.
int GetIdxByName(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count);
// Writes the first length bytes of szFile to szDevice / compares them with what it holds, in
// blocks of blockSize bytes, counting them in the patch's progress.
int UPDTCopyFile(const char *szFile, const char *szDevice, uint64_t length, size_t blockSize);
int UPDTVerifyFile(const char *szFile, const char *szDevice, uint64_t length, size_t blockSize);
// The checksum and size that /usr/bin/cksum reports for szPath.
int UPDTCksumGet(const char *szPath, unsigned long *pCksum, unsigned long long *pSize);

// ---- archive placement and settings migrations (placement.cpp, migration.cpp) ----

// The boot events at which settings migrations run; "all" stands for every event.
enum CONFIG_UPDATE_EVENT : int {
	CONFIG_UPDATE_BEFORE_NETWORK_START = 1,
	CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE = 2,
	CONFIG_UPDATE_BEFORE_VCEMD_START = 3,
	CONFIG_UPDATE_BEFORE_SERVICE_START = 4,
	CONFIG_UPDATE_ROOT_FS_READY = 5,
	CONFIG_UPDATE_ALL = 6,
};

// One migration step: it reads and rewrites the files it works on; negative for a failure.
typedef int (*CONFIG_UPDATE_STEP)();

// One row of a migration table. A table ends with {0, nullptr, CONFIG_UPDATE_ALL}.
struct CONFIG_UPDATE_ENTRY {
	int buildnumber; // the build that introduced the step; 0: whatever build the run starts from
	CONFIG_UPDATE_STEP step;
	CONFIG_UPDATE_EVENT event;
};

// Where a migration run starts: the release installed before the upgrade.
struct CONFIG_UPDATE_INFO {
	int buildnumber;
	int smallfixnumber; // -1 when the VERSION file has none
	CONFIG_UPDATE_EVENT event;
};

// Reads the starting point from a VERSION file for an event name: 0, or -1.
int UPDTConfigUpdateInfoGet(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo);
// Runs the rows of table that apply to the starting build and the event, in table order: 0 when
// every step that ran succeeded, -1 when at least one failed (a failure never stops the rest).
int UPDTConfigUpdateRun(int buildnumber, CONFIG_UPDATE_EVENT event, const CONFIG_UPDATE_ENTRY *table);
