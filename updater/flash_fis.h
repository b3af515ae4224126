// What the flash patch's sources share: the FIS entry helpers and the paths of the partitions'
// backup in the work folder.
#pragma once

#include <cstdint>
#include <string>

#include "run_state.h"
#include "vexosdk/mtd.h"

namespace updt::flash {

constexpr char kBackupDir[] = "b@ckup";
constexpr char kFisDirectory[] = "FIS Directory";

// The index of the entry named szName (without regard to case), or -1; logs nothing.
int find_entry(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count);
// The request that sets a directory entry to this place, size and data length.
VEXO_MTD_FIS_ENTRY fis_request(const char *szName, uint32_t start, uint32_t size, uint32_t datalen);
// dir in the work folder, or the file name in it.
std::string work_path(const UPDT_RUN &run, const char *dir, const std::string &name = "");
// The backup file of a partition in dir.
std::string backup_path(const UPDT_RUN &run, const std::string &entryName, const char *dir = kBackupDir);

} // namespace updt::flash
