// The eMMC boot partition "/dev/sda4". Models that boot from it patch their RedBoot/FIS flash
// after it.
#pragma once

#include <memory>

#include "boot_target.h"

inline constexpr char kEmmcPartition[] = "/dev/sda4";

std::unique_ptr<UPDTBootTarget> emmc_partition_target();
