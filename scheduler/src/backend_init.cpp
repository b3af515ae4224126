/*
 * Fills the process's backend table by running each backend's init on its own zeroed record, in
 * the fixed order of kBackends. The initialised flag is set only once every init has succeeded, so
 * a failure leaves the count at 0 and the next call starts again from the first backend.
 */
#include <cstring>

#include "backend_internal.h"
#include "backends.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// The backends in the order they are asked: record 0 the crontab, record 1 the power schedule.
const struct {
	int32_t id;
	const char *name;
	int (*init)(const char *, VEXO_SCHED_BACKEND *);
	const char *initName;
} kBackends[] = {
	{VEXO_SCHED_BACKEND_SCHEDULE, "vexoschedule", vexoschedule_init, "vexoschedule_init"},
	{VEXO_SCHED_BACKEND_AUTOPOWER, "vexoautopower", vexoautopower_init, "vexoautopower_init"},
};

} // namespace

extern "C" int VEXOSchedBackendInit(void)
{
	return vexo::guard(-1, [&] {
		vexo::sched::BackendTable &table = vexo::sched::backend_table();
		if (table.initialised)
			return 0;
		table.count = 0;
		for (const auto &b : kBackends) {
			if (table.count >= VEXO_SCHED_BACKEND_MAX) {
				VLOG_ERR("Too many backends");
				table.count = 0;
				return -1;
			}
			VEXO_SCHED_BACKEND &rec = table.backend[table.count];
			std::memset(&rec, 0, sizeof rec);
			// Set before init runs, since fill_backend saves this id and overwrites the rest of
			// the record.
			rec.id = b.id;
			if (b.init(b.name, &rec) != 0) {
				VLOG_ERR("Backend init failed on backends %s.", b.initName);
				table.count = 0;
				return -1;
			}
			table.count++;
		}
		table.initialised = 1;
		return 0;
	});
}
