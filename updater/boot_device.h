// The dedicated boot device: its second partition, mounted and held through the boot lock.
#pragma once

#include <memory>

#include "boot_target.h"

std::unique_ptr<UPDTBootTarget> boot_device_target();
