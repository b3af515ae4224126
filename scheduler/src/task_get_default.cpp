/*
 * Fills the record with default values by running the get_default backend entry through
 * backend_call, whose result is returned as it is.
 */
#include "backend_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOSchedTaskGetDefault(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return vexo::guard(-1, [&] {
		return vexo::sched::backend_call(&VEXO_SCHED_BACKEND::get_default, "get_default", task, VEXO_SRC_FILE,
						 __LINE__);
	});
}
