// The state of one updater run: set by the options and the stage driver, read and set by the
// stages, which receive it as a parameter. Also the fixed paths and the patch rows they share.
#pragma once

#include <cstdint>

#include "exit_code.h"
#include "version.h"
#include "vexosdk/mtd.h"

// Fixed paths of the run.
inline constexpr char kProgressFile[] = "/tmp/update.progress";
inline constexpr char kMessageFile[] = "/tmp/update.message";
inline constexpr char kUpdateLog[] = "/var/log/vexoupdate.log";
inline constexpr char kTmpRoot[] = "/tmpRoot";
inline constexpr char kBootMount[] = "/tmp/bootmnt";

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

// The most rows a patch table holds (the RedBoot/FIS flash's).
inline constexpr int kPatchRows = 6;

// A flash partition name and its MTD device.
struct UPDT_MTD_DEVICE {
	const char *name;
	const char *device;
};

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
	UPDT_PATCH_INFO patch[kPatchRows];
	int patchCount;
	UPDT_PATCH_INFO emmcPatch[3];
	int emmcPatchCount;
	char fisDevice[32]; // RedBoot FIS directory device
	const UPDT_MTD_DEVICE *mtdDevices; // partition-name-to-device map, ends at a null name
	VEXO_FIS_DIR_ENTRY *fisList; // FIS directory entries read by the flash patch, freed at the end of the run
	int fisCount;
	uint32_t eraseBlockSize; // the FIS device's erase block size, set by UPDTInitPatchInfo
	// Progress of the flash patch loop: every byte is written and read back, so the total
	// counts each byte of the rows to update twice.
	uint64_t flashBytesTotal;
	uint64_t flashBytesDone;
	UPDT_PATCH_VERSION patchVersion; // filled by the analysis
	char letter; // current progress letter
	int code;    // 0 or an updt::Exit code: the exit code and, negated, the last progress value
	bool rollback; // a failure after which the end of the run restores the boot images
};

// Run flags that leave a stage or an operation out.
enum UPDTSkip : unsigned {
	kSkipNever = 0,
	kSkipGroup = 1,     // -g
	kSkipReinstall = 2, // -r
	kSkipAlways = 4,    // there is no such operation
};

inline bool is_skipped(const UPDT_RUN &run, unsigned skip)
{
	return (skip & kSkipAlways) || ((skip & kSkipGroup) && run.group) || ((skip & kSkipReinstall) && run.reinstall);
}
