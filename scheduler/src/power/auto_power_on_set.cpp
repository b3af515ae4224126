/*
 * Hands the enabled entries of the stored power-on schedule to the hardware. The schedule is read
 * from the file, so a change must be saved before this call.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/power.h"
#include "vexosdk/power.h"

extern "C" int VEXOAutoPowerOnSet(void)
{
	return vexo::guard(-1, [&] {
		VEXO_POWER_SCHED_ENTRY entries[VEXO_POWER_SCHED_MAX];
		const int n = VEXOAutoPowerConfGet(VEXO_POWER_SCHED_ON, VEXO_POWER_SCHED_MAX, entries);
		if (n < 0)
			return -1;
		// The enabled entries in list order; none gives an all-zero record.
		VEXO_AUTO_POWER_ON record{};
		for (int i = 0; i < n; i++)
			if (entries[i].enabled)
				record.entries[record.count++] = {entries[i].minute, entries[i].hour, entries[i].weekdays};
		record.enabled = record.count > 0 ? 1 : 0;
		// This reads the same stored schedule to set the EuP mode, and its result does not decide
		// this call's.
		VEXOEupStatusModify();
		if (VEXOExternalAutoPowerOnHwSet(&record) != 0) {
			VLOG_ERR("set auto poweron fail");
			return -1;
		}
		return 0;
	});
}
