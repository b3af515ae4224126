#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskEnum(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task))
{
	VCHECK_ARG(NULL != ppList, -1);
	return vexo::guard(-1, [&] {
		vexo::sched::BackendTable *ready = vexo::sched::ready_table(VEXO_SRC_FILE, __LINE__);
		if (!ready)
			return -1;
		// Each backend appends its tasks at the end of the list, so the order is backend order.
		const vexo::sched::BackendTable &table = *ready;
		int total = 0;
		for (int i = 0; i < table.count; i++) {
			const VEXO_SCHED_BACKEND &b = table.backend[i];
			if (b.list == nullptr)
				continue;
			const int n = vexo::across([&] { return b.list(ppList, filter); });
			if (n < 0) {
				VLOG_ERR("Failed to list tasks of backend [%d] " VERR_FMT, i, VERR_ARGS);
				VEXOSchedTaskListFree(ppList);
				return -1;
			}
			total += n;
		}
		return total;
	});
}
