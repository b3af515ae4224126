// Shared internals of the task operations: the process's backend table and the choice of a
// backend by the task's backend field.
#pragma once

#include "vexoscheduler/backend.h"

namespace vexo::sched {

// Filled once by VEXOSchedBackendInit, never emptied after a success. No lock: each process
// has its own.
struct BackendTable {
	VEXO_SCHED_BACKEND backend[VEXO_SCHED_BACKEND_MAX];
	int count;
	int initialised;
};

BackendTable &backend_table();

// A backend operation on one task (create, edit, get_default).
using TaskOp = int (*VEXO_SCHED_BACKEND::*)(VEXO_SCHED_TASK *);

// Calls slot of the first backend whose id is the task's backend and that has it, after
// registering the backends, and returns its result; word names the operation in the messages,
// which carry file and line. -1 with 0x2000 when no backend qualifies.
int backend_call(TaskOp slot, const char *word, VEXO_SCHED_TASK *task, const char *file, int line);

// The message of a failed registration, in the caller's file and line.
void log_init_failed(const char *file, int line);

} // namespace vexo::sched
