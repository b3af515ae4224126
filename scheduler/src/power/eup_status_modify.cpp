#include <cstdio>
#include <sys/ioctl.h>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/power.h"
#include "vexosdk/power.h"

namespace {

// The board's answer that leaves the EuP mode as it is.
constexpr int kEupLeave = 2;

} // namespace

extern "C" int VEXOEupStatusModify(void)
{
	return vexo::guard(-1, [&] {
		vexo::UniqueFd bios(VEXOBiosOpen());
		if (!bios) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		const int r = ::ioctl(bios.get(), VEXO_BIOS_EUP_QUERY, 0);
		bios.reset();
		if (r == kEupLeave)
			return 0;
		const int ports = VEXOInternalLanPortCount();
		if (ports <= 0) {
			VERR(VLIBC_ERR_EXEC);
			return -1;
		}
		// Anything that must wake the appliance keeps the deep power-off mode off.
		bool wake = false;
		for (int i = 0; i < ports && !wake; i++) {
			char ifname[16];
			std::snprintf(ifname, sizeof ifname, "eth%d", i);
			wake = VEXONetWOLIsEnabled(ifname) == 1;
		}
		if (!wake && r != 0) {
			VEXO_POWER_SCHED_ENTRY entries[VEXO_POWER_SCHED_MAX];
			const int n = VEXOAutoPowerConfGet(VEXO_POWER_SCHED_ON, VEXO_POWER_SCHED_MAX, entries);
			if (n < 0)
				return -1;
			for (int i = 0; i < n && !wake; i++)
				wake = entries[i].enabled != 0;
		}
		VEXOSuperIOEupControl(wake ? 0 : 1);
		return 0;
	});
}
