#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskDelete(int id)
{
	VCHECK_ARG(id >= 0, -1);
	return vexo::guard(-1, [&] {
		if (VEXOSchedBackendInit() != 0) {
			vexo::sched::log_init_failed(VEXO_SRC_FILE, __LINE__);
			return -1;
		}
		// The first backend that holds the id removes it; a backend without owns_id is asked.
		vexo::sched::BackendTable &table = vexo::sched::backend_table();
		for (int i = 0; i < table.count; i++) {
			const VEXO_SCHED_BACKEND &b = table.backend[i];
			if ((b.owns_id != nullptr && b.owns_id(id) != 1) || b.remove == nullptr)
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
