#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskGetById(int id, VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::guard(-1, [&] {
		if (VEXOSchedBackendInit() != 0) {
			vexo::sched::log_init_failed(VEXO_SRC_FILE, __LINE__);
			return -1;
		}
		// A backend without owns_id is asked about every id.
		vexo::sched::BackendTable &table = vexo::sched::backend_table();
		for (int i = 0; i < table.count; i++) {
			const VEXO_SCHED_BACKEND &b = table.backend[i];
			if ((b.owns_id != nullptr && b.owns_id(id) != 1) || b.get_by_id == nullptr)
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
