// The boot-partition image patch of the three file-based boot kinds: the dedicated boot device,
// the UBI flash volume and the eMMC partition.
#pragma once

#include "run_state.h"

// One path per kind. Each writes its progress, and on failure sets run.code (and run.rollback
// where the end of the run must roll back) and returns false; true when the run goes on.
bool UPDTBootDevicePatch(UPDT_RUN &run);
bool UPDTUbiPatch(UPDT_RUN &run);
bool UPDTEmmcPatch(UPDT_RUN &run);

// Roll-back helpers of the end of the run: 0, or -1 when something could not be restored.
int VEXOBootRestorePatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count);
int UPDTUbifsRestore(const UPDT_RUN &run);

// The images of the rows (work directory: the current one) and what the partition holds
// already: 0, or -1 when a required image is missing or a stat fails.
int VEXOBootInitPatch(UPDT_PATCH_INFO *rows, int count);
// The partition's images that the rows replace, and its checksum list, into "vexob@ckup" on
// the volume: 0, or -1.
int VEXOBootBackupPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count);
// The new images and checksum list onto the mounted boot partition: 0, -1, or the code (6 to 9)
// of a version record that cannot be read.
int VEXOBootInstallPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count, int reinstall);
// Replaces the line holding szPattern in szTarget by the first such line of szSource: 0 or -1.
int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern);
// The NAND MTD device of a UBI image (*pszDevice NULL for another name): 0, or -1 for NULL.
int UPDTUbiMtdDeviceGet(const char *szName, const char **pszDevice);
// flash_erase of the whole device; nandwrite of szFile (padded) onto it: 0 or -1.
int UPDTMtdErase(const char *szDevice);
int UPDTMtdWrite(const char *szDevice, const char *szFile);
