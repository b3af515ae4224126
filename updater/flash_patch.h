// The RedBoot/FIS flash patch. The FIS list is the directory read from run.fisDevice; the patch
// rows are run.patch / run.patchCount.
#pragma once

#include <cstdint>
#include <string>

#include "run_state.h"

// The name of a FIS entry: its 16 bytes need not hold a NUL.
std::string fis_entry_name(const VEXO_FIS_DIR_ENTRY &e);

// Each returns 0, or -1 on failure.
int UPDTInitPatchInfo(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTBackupOldPartition(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTDoPatch(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
int UPDTRollBack(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count);
// Before the FIS directory is read: when an earlier run's patch did not settle (its backup still
// carries the mark), writes back every partition that is not as the backup has it, then removes
// the backup. 0 when nothing was unsettled or all is back, -1 (the backup kept) otherwise.
int resume_flash_patch(UPDT_RUN &run);
// The flash is settled (patched and nothing left to roll back, or rolled back): the backup
// loses its mark, and the end of the run may remove it. True when there was a mark to remove.
bool flash_patch_settled(const UPDT_RUN &run);
int ErrUPDTAdjustPartitionSize(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count);
// The MTD device of a partition name (run.mtdDevices, without regard to case), or null.
const char *SzUPDTGetDeviceByName(const UPDT_RUN &run, const char *szName);
// The index of the FIS entry named szName (without regard to case), or -1.
int GetIdxByName(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count);
