// The RedBoot/FIS flash as a boot target: the FIS directory read into the run's list, the
// partitions laid out, backed up and patched (flash_patch.cpp).
#pragma once

#include <memory>

#include "boot_target.h"

// afterEmmc: the eMMC partition was patched first, and the progress goes on from there.
std::unique_ptr<UPDTBootTarget> fis_flash_target(bool afterEmmc);
