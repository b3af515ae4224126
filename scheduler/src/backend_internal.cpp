/*
 * Holds the one backend table and the helpers around it: registering on first use, filling a
 * record, writing then syncing a store, and sending a task to its backend. Messages carry the file
 * and line passed in, so the log points at the calling operation.
 */
#include "backend_internal.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

#include "vexocore/diag.h"

namespace vexo::sched {

BackendTable &backend_table()
{
	// Static storage starts zeroed, so initialised reads 0 until the first successful
	// registration.
	static BackendTable table;
	return table;
}

void log_init_failed(const char *file, int line)
{
	VLOG_AS(LOG_ERR, file, line, "Init backend failed. " VERR_FMT, VERR_ARGS);
}

BackendTable *ready_table(const char *file, int line)
{
	if (VEXOSchedBackendInit() != 0) {
		log_init_failed(file, line);
		return nullptr;
	}
	return &backend_table();
}

int fill_backend(const char *name, const VEXO_SCHED_BACKEND &ops, VEXO_SCHED_BACKEND *backend, const char *file,
		 int line)
{
	if (name == nullptr || backend == nullptr || std::strcmp(name, ops.name) != 0) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
		VLOG_AS(LOG_ERR, file, line, "backend name is mismatch for %s!! [%s]", ops.name, name != nullptr ? name : "");
		return -1;
	}
	// The id given at registration survives the copy; ops.id is ignored.
	const int32_t id = backend->id;
	*backend = ops;
	backend->id = id;
	return 0;
}

int write_and_sync(int (*write)(int, const VEXO_SCHED_TASK *), int (*sync)(), int id, const VEXO_SCHED_TASK *task,
		   const char *syncFailed, const char *file, int line)
{
	const int rc = write(id, task);
	if (rc < 0) {
		VLOG_AS(LOG_ERR, file, line, "set task failed. [%ld] " VERR_FMT, static_cast<long>(id), VERR_ARGS);
		return -1;
	}
	if (rc == 0)
		return 0;
	// The write has already succeeded here, so -1 from a failed sync does not mean an unchanged
	// store.
	if (sync() != 0) {
		VLOG_AS(LOG_ERR, file, line, "%s " VERR_FMT, syncFailed, VERR_ARGS);
		return -1;
	}
	return rc;
}

void run_status(int ws, int *pStatusCode, char *szComment, int cbComment)
{
	const auto cb = static_cast<std::size_t>(cbComment);
	// Both 0 and -1 are settled before the wait macros take ws apart, and leave szComment as the
	// caller passed it. On Linux, exit status 3 arrives as 768 and gives code 7 with "3"; a kill
	// by signal 9 gives code 6 with "9".
	if (ws == 0) {
		*pStatusCode = VEXO_SCHED_RUN_OK;
	} else if (ws == -1) {
		*pStatusCode = VEXO_SCHED_RUN_NOT_RUN;
	} else if (WIFSIGNALED(ws)) {
		*pStatusCode = VEXO_SCHED_RUN_SIGNALED;
		std::snprintf(szComment, cb, "%d", WTERMSIG(ws));
	} else if (WIFSTOPPED(ws)) {
		*pStatusCode = VEXO_SCHED_RUN_STOPPED;
		std::snprintf(szComment, cb, "%d", WSTOPSIG(ws));
	} else {
		*pStatusCode = VEXO_SCHED_RUN_FAILED;
		std::snprintf(szComment, cb, "%d", WEXITSTATUS(ws));
	}
}

int backend_call(TaskOp slot, const char *word, VEXO_SCHED_TASK *task, const char *file, int line)
{
	if (VEXOSchedBackendInit() != 0) {
		log_init_failed(file, line);
		return -1;
	}
	BackendTable &table = backend_table();
	for (int i = 0; i < table.count; i++) {
		VEXO_SCHED_BACKEND &b = table.backend[i];
		// A matching backend without the operation is passed over, not treated as an error, so the
		// search can still end in not found.
		if (b.id != task->backend || b.*slot == nullptr)
			continue;
		const int rc = (b.*slot)(task);
		// The backend number logged is the table index, not the id: 1 for the power schedule,
		// whose id is -3.
		if (rc < 0)
			VLOG_AS(LOG_ERR, file, line, "Failed to %s for backend [%ld] id:[%ld] " VERR_FMT, word,
				static_cast<long>(i), static_cast<long>(task->id), VERR_ARGS);
		return rc;
	}
	VLOG_AS(LOG_ERR, file, line, "No %s backend (%ld) is found for task [%ld] ", word, static_cast<long>(task->backend),
		static_cast<long>(task->id));
	VLIBCErrSetEx(VLIBC_ERR_NOT_FOUND, file, line);
	return -1;
}

} // namespace vexo::sched
