/*
 * Changes a stored task through its backend, between a PRE and a POST plug-in call. The stored
 * record is read first, so the plug-ins can be given both the old and the new values, and an id
 * that cannot be read fails before any plug-in or backend edit runs.
 */
#include <cstdlib>
#include <memory>
#include <new>

#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskEdit(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::guard(-1, [&] {
		// The plug-in call keeps a bare pointer to this record, so it must live until the POST
		// call is over.
		std::unique_ptr<VEXO_SCHED_TASK, decltype(&std::free)> stored(
			static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))), &std::free);
		if (!stored)
			throw std::bad_alloc();
		if (VEXOSchedTaskGetById(task->id, stored.get()) != 0) {
			VLOG_ERR("get task failed. id:[%ld] " VERR_FMT, static_cast<long>(task->id), VERR_ARGS);
			return -1;
		}
		auto call = std::make_unique<VEXO_SCHED_PLUGIN>();
		// A failed preparation prevents the edit; plug-in failures are only logged and never
		// change its result.
		int rc = -1;
		if (VEXOSchedTaskPluginInit(call.get(), "task_edit", stored.get(), task) == 0) {
			if (VEXOSchedTaskPluginExec(SDK_PLUGIN_PRE, call.get()) != 0)
				VLOG_ERR("Fail to execute task plugin (PRE)");
			rc = vexo::sched::backend_call(&VEXO_SCHED_BACKEND::edit, "edit", task, VEXO_SRC_FILE, __LINE__);
		}
		// Set before the POST call, which sends it as RESULT; during PRE the value is still the 0
		// from the initialisation.
		call->result = rc;
		if (VEXOSchedTaskPluginExec(SDK_PLUGIN_POST, call.get()) != 0)
			VLOG_ERR("Fail to execute task plugin (POST)");
		VEXOSchedTaskPluginFree(call.get());
		return rc;
	});
}
