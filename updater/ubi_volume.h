// The UBI boot target and the raw NAND MTD partitions beside its volume.
#pragma once

#include <memory>

#include "boot_target.h"

std::unique_ptr<UPDTBootTarget> ubi_volume_target();

// Writes the backups back to the mounted volume and to the MTD partitions: 0, or -1.
int UPDTUbifsRestore(const UPDT_RUN &run);
// The NAND MTD device of a UBI image (*pszDevice NULL for another name): 0, or -1 for NULL.
int UPDTUbiMtdDeviceGet(const char *szName, const char **pszDevice);
// flash_erase of the whole device; nandwrite of szFile (padded) onto it: 0 or -1.
int UPDTMtdErase(const char *szDevice);
int UPDTMtdWrite(const char *szDevice, const char *szFile);
