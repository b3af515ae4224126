/*
 * Looks a task up by id, asking the backends in table order until one reports that it holds it. A
 * backend's 1 becomes this function's 0, its 0 passes the search on, and a negative value ends it
 * at once. Running out of backends is an error, VLIBC_ERR_NOT_FOUND.
 */
#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskGetById(int id, VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::guard(-1, [&] {
		vexo::sched::BackendTable *ready = vexo::sched::ready_table(VEXO_SRC_FILE, __LINE__);
		if (!ready)
			return -1;
		const vexo::sched::BackendTable &table = *ready;
		for (int i = 0; i < table.count; i++) {
			const VEXO_SCHED_BACKEND &b = table.backend[i];
			if (!vexo::sched::may_hold(b, id) || b.get_by_id == nullptr)
				continue;
			const int rc = b.get_by_id(id, task);
			if (rc < 0) {
				VLOG_ERR("Failed to get_by_id for backend [%d] id:[%ld] " VERR_FMT, i, static_cast<long>(id), VERR_ARGS);
				return -1;
			}
			if (rc == 1)
				return 0;
		}
		VLOG_ERR("No %s backend is found for task [%ld] ", "get_by_id", static_cast<long>(id));
		VERR(VLIBC_ERR_NOT_FOUND);
		return -1;
	});
}
