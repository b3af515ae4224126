#include <cstring>
#include <ctime>
#include <linux/ioctl.h>
#include <sys/ioctl.h>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexosdk/power.h"

static_assert(VEXO_BIOS_SET_AUTO_POWER_ON == _IOWR('K', 0x13, VEXO_AUTO_POWER_ON));

namespace {

// Seconds to add to local time to get UTC now: the zone's standard offset west of UTC, less
// the daylight-saving shift while it is in force.
long utc_offset()
{
	const time_t now = std::time(nullptr);
	::tzset();
	struct tm local;
	::localtime_r(&now, &local);
	long offset = ::timezone;
	if (local.tm_isdst > 0) {
		struct tm standard = local;
		standard.tm_isdst = 0;
		offset -= static_cast<long>(std::mktime(&standard) - now);
	}
	return offset;
}

// Moves an entry by the offset. A time that crosses midnight moves its weekdays with it,
// Saturday wrapping to Sunday and back.
VEXO_AUTO_POWER_ON_ENTRY to_utc(VEXO_AUTO_POWER_ON_ENTRY e, long offHours, long offMinutes)
{
	// Indexed by day shift + 1 + weekday: the weekday's bit one day earlier, the same day, or
	// one day later.
	static const uint8_t kDayBit[] = {0x40, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x01};
	long minute = e.minute + offMinutes;
	int carry = minute < 0 ? -1 : minute > 59 ? 1 : 0;
	long hour = e.hour + offHours + carry + 24;
	int shift = static_cast<int>(hour / 24 - 1);
	VEXO_AUTO_POWER_ON_ENTRY out;
	out.minute = static_cast<uint8_t>((minute + 60) % 60);
	out.hour = static_cast<uint8_t>(hour % 24);
	out.weekdays = 0;
	for (int day = 0; day < 7; day++)
		if (e.weekdays & (1u << day))
			out.weekdays |= kDayBit[shift + 1 + day];
	return out;
}

// The entries an enabled schedule hands over must be real times, so that no time moves by more
// than a day (the day table has one day either side).
bool valid(const VEXO_AUTO_POWER_ON &s)
{
	if (s.count < 0 || s.count > VEXO_AUTO_POWER_ON_MAX)
		return false;
	for (int i = 0; i < s.count; i++)
		if (s.entries[i].minute > 59 || s.entries[i].hour > 23)
			return false;
	return true;
}

} // namespace

extern "C" int VEXOExternalAutoPowerOnHwSet(const VEXO_AUTO_POWER_ON *schedule)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(schedule, -1);
		const bool enabled = schedule->enabled != 0;
		VCHECK_PARAM(!enabled || valid(*schedule), -1);

		vexo::UniqueFd fd(VEXOBiosOpen());
		if (!fd) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		VEXO_AUTO_POWER_ON rec;
		if (enabled) {
			std::memset(&rec, 0, sizeof rec);
			rec.count = schedule->count;
			rec.enabled = schedule->enabled;
			const long offset = utc_offset();
			for (int i = 0; i < rec.count; i++)
				rec.entries[i] = to_utc(schedule->entries[i], offset / 3600, offset % 3600 / 60);
		} else {
			rec = *schedule;
		}
		if (::ioctl(fd.get(), VEXO_BIOS_SET_AUTO_POWER_ON, &rec) != 0) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		fd.reset();
		// The microcontroller's own answer does not change the result.
		VEXOUart2Write(enabled ? VEXO_UART_AUTO_POWER_ON : VEXO_UART_AUTO_POWER_ON_OFF, 0, nullptr);
		return 0;
	});
}
