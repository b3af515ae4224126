/*
 * Removes a task by id, asking the backends in table order until one answers for it. A backend's 1
 * means removed and ends the search, 0 passes it on, and a negative value stops it with -1. A
 * final 0 therefore means that no backend removed the id.
 */
#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskDelete(int id)
{
	VCHECK_ARG(id >= 0, -1);
	return vexo::guard(-1, [&] {
		vexo::sched::BackendTable *ready = vexo::sched::ready_table(VEXO_SRC_FILE, __LINE__);
		if (!ready)
			return -1;
		// The first backend that holds the id removes it.
		const vexo::sched::BackendTable &table = *ready;
		for (int i = 0; i < table.count; i++) {
			const VEXO_SCHED_BACKEND &b = table.backend[i];
			if (!vexo::sched::may_hold(b, id) || b.remove == nullptr)
				continue;
			const int rc = vexo::across([&] { return b.remove(id); });
			if (rc < 0) {
				VLOG_ERR("Failed to remove task [%ld] from backend [%d] " VERR_FMT, static_cast<long>(id), i,
					 VERR_ARGS);
				return -1;
			}
			if (rc == 1)
				return 1;
		}
		return 0;
	});
}
