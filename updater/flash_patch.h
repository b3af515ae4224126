// The RedBoot/FIS flash patch. The FIS list is the directory read from run.fisDevice; the patch
// rows are run.patch / run.patchCount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run_state.h"

// The name of a FIS entry: its 16 bytes need not hold a NUL.
std::string UPDTFisEntryName(const VEXO_FIS_DIR_ENTRY &e);

// Each returns 0, or -1 on failure.
int UPDTInitPatchInfo(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTBackupOldPartition(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTDoPatch(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTRollBack(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int ErrUPDTAdjustPartitionSize(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count);
// The MTD device of a partition name (run.mtdDevices, without regard to case), or null.
const char *SzUPDTGetDeviceByName(const UPDT_RUN &run, const char *szName);
// The index of the FIS entry named szName (without regard to case), or -1.
int GetIdxByName(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count);
// Writes the patch loop's progress, 60 to 100, from the bytes written and read back so far.
void UPDTFlashProgress(UPDT_RUN &run);
// Writes the first length bytes of szFile to szDevice / compares them with what it holds, in
// blocks of blockSize bytes, counting them in the patch's progress.
int UPDTCopyFile(UPDT_RUN &run, const char *szFile, const char *szDevice, uint64_t length, size_t blockSize);
int UPDTVerifyFile(UPDT_RUN &run, const char *szFile, const char *szDevice, uint64_t length, size_t blockSize);
// The checksum and size that /usr/bin/cksum reports for szPath.
int UPDTCksumGet(const char *szPath, unsigned long *pCksum, unsigned long long *pSize);
