/*
 * Gives the section names and the number format of the schedule file, shared by its reader and
 * writer so that both agree.
 */
#include "power/power_internal.h"

namespace vexo::sched::power {

const char *section_of(int kind)
{
	return kind == VEXO_POWER_SCHED_ON ? "Power On schedule" : "Power Off schedule";
}

int32_t pack(const VEXO_POWER_SCHED_ENTRY &e)
{
	// One byte per field: enabled 1, weekdays 127, hour 7, minute 30 give 0x017F071E, written as
	// 25102110.
	return static_cast<int32_t>((static_cast<uint32_t>(e.enabled & 1) << 24) | (static_cast<uint32_t>(e.weekdays & 127) << 16) |
				    (static_cast<uint32_t>(e.hour & 31) << 8) | static_cast<uint32_t>(e.minute & 63));
}

VEXO_POWER_SCHED_ENTRY unpack(int32_t v)
{
	const auto u = static_cast<uint32_t>(v);
	return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
		static_cast<uint8_t>(u)};
}

} // namespace vexo::sched::power
