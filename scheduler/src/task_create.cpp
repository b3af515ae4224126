/*
 * Hands a new task to the backends through backend_call and returns that call's result unchanged.
 * Beforehand it notes whether a backend with the task's backend id and a create entry exists. If
 * none does, the plug-ins get one POST call with result -1.
 */
#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskCreate(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::guard(-1, [&] {
		vexo::sched::BackendTable &table = vexo::sched::backend_table();
		bool qualifies = false;
		// A failed initialisation leaves qualifies false; table.initialised then decides below
		// whether the plug-ins are told.
		if (VEXOSchedBackendInit() == 0)
			for (int i = 0; i < table.count; i++)
				qualifies = qualifies || (table.backend[i].id == task->backend && table.backend[i].create != nullptr);
		const int rc = vexo::sched::backend_call(&VEXO_SCHED_BACKEND::create, "create", task, VEXO_SRC_FILE, __LINE__);
		if (!qualifies && table.initialised) {
			// No backend could store the task: the plug-ins still hear of the attempt.
			VEXO_SCHED_PLUGIN call;
			// A task that was not stored has no earlier version, so the old task is null and only
			// NEW_ values are sent.
			if (VEXOSchedTaskPluginInit(&call, "task_create", nullptr, task) == 0) {
				call.result = -1;
				VEXOSchedTaskPluginExec(SDK_PLUGIN_POST, &call);
				VEXOSchedTaskPluginFree(&call);
			}
		}
		return rc;
	});
}
