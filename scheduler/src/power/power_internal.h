// Shared internals of the power schedule file and the power hardware.
#pragma once

#include <cstdint>

#include "vexoscheduler/power.h"

namespace vexo::sched::power {

// The section headers of the two lists.
const char *section_of(int kind);

// An entry as the file writes it, and back.
int32_t pack(const VEXO_POWER_SCHED_ENTRY &e);
VEXO_POWER_SCHED_ENTRY unpack(int32_t v);

} // namespace vexo::sched::power
