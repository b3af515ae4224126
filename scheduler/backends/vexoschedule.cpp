// The crontab backend: each task is one section of the task file, headed by its id; every
// enabled task is one line of the system crontab that starts the task runner with its id.
//
// Every read uses the working copy "/tmp/scheduled_tasks"; a change is written whole over the
// persistent file and over the working copy (vexoschedule_files.cpp). The reads of the tasks are
// in vexoschedule_list.cpp, the crontab lines and their sync in vexoschedule_crontab.cpp; this
// source holds the operations that put them together, the run of a task and the backend's record.
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend_internal.h"
#include "backends.h"
#include "parm_table.h"
#include "task_internal.h"
#include "vexo/run.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/list.h"
#include "vexosdk/user.h"

namespace {


constexpr const char kScheduleName[] = "vexoschedule";

// Writes the task's section of id (removes it without a task), then brings the crontab in line.
int write_and_sync(int id, const VEXO_SCHED_TASK *task, int line)
{
	return vexo::sched::write_and_sync(vexoschedule_section_write, vexoschedule_sync, id, task,
					   "sync crontab failed.", VEXO_SRC_FILE, line);
}

// The child's part of a run: the command through the shell, as the task's owner. Never
// returns. The shell's wait status goes to *shared; it stays -1 when the command was not run.
[[noreturn]] void run_child(const VEXO_SCHED_TASK &task, int *shared)
{
	if (task.owner != ::getuid()) {
		VEXOUSER *user = nullptr;
		bool ok = true;
		if (VEXOUserGetByUID(task.owner, &user) != 0) {
			VLOG_ERR("Get uid [%u] failed. " VERR_FMT, task.owner, VERR_ARGS);
			ok = false;
		}
		// Real and effective ids both become the owner's, with the owner's groups.
		if (ok && ::setuid(0) != 0) {
			VLOG_ERR("Failed to change to ROOT. %m");
			ok = false;
		}
		if (ok && ::setgid(user->gid) != 0) {
			VLOG_ERR("Failed to set egid: [%u] %m", user->gid);
			ok = false;
		}
		if (ok && ::initgroups(user->name, user->gid) != 0) {
			VLOG_ERR("Failed to initgroups: [%u] %m", user->gid);
			ok = false;
		}
		if (ok && ::setuid(task.owner) != 0) {
			VLOG_ERR("Failed to set euid: [%u] %m", task.owner);
			ok = false;
		}
		VEXOUserFree(user);
		if (!ok) {
			VERR(VLIBC_ERR_EXEC);
			VLOG_ERR("Failed to set user real context. uid:[%u] " VERR_FMT, task.owner, VERR_ARGS);
			::_exit(0);
		}
	}
	std::string cmd(task.szCmd, vexo::sched::field_length(task.szCmd, sizeof task.szCmd));
	*shared = std::system(cmd.c_str());
	::_exit(0);
}

} // namespace

extern "C" {

int vexoschedule_create(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	int id = 0;
	if (vexoschedule_id_alloc(&id) != 0)
		return -1;
	if (task->szName[0] == '\0')
		std::snprintf(task->szName, sizeof task->szName, "Task %ld", static_cast<long>(id));
	task->id = id;
	return write_and_sync(id, task, __LINE__) < 0 ? -1 : 0;
}

int vexoschedule_edit(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	return write_and_sync(task->id, task, __LINE__) < 0 ? -1 : 0;
}

int vexoschedule_remove(int id)
{
	return write_and_sync(id, nullptr, __LINE__);
}

int vexoschedule_get_default(VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != task, -1);
	int id = 0;
	if (vexoschedule_id_alloc(&id) != 0) {
		VLOG_ERR("Get next id failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	const std::string name = "Task " + std::to_string(id);
	return vexo::sched::defaults_from_pairs(task, name.c_str(), "", VEXO_SRC_FILE, __LINE__);
}

int vexoschedule_run(const VEXO_SCHED_TASK *task, int *pStatusCode, char *szComment, int cbComment)
{
	VCHECK_ARG(NULL != task, -1);
	VCHECK_ARG(NULL != pStatusCode, -1);
	VCHECK_ARG(NULL != szComment, -1);
	VCHECK_ARG(0 < cbComment, -1);
	szComment[0] = '\0';

	// The child reports the shell's wait status through one shared integer.
	void *map = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED) {
		*pStatusCode = VEXO_SCHED_RUN_NOT_RUN;
		return 0;
	}
	int *shared = static_cast<int *>(map);
	*shared = -1;
	const pid_t pid = ::fork();
	if (pid == 0)
		run_child(*task, shared);
	int status = 0;
	if (pid < 0 || vexo::wait_for(pid, &status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		*pStatusCode = VEXO_SCHED_RUN_NOT_RUN;
	else
		vexo::sched::run_status(*shared, pStatusCode, szComment, cbComment);
	::munmap(map, sizeof(int));
	return 0;
}

int vexoschedule_init(const char *name, VEXO_SCHED_BACKEND *backend)
{
	static const VEXO_SCHED_BACKEND kOps = {
		VEXO_SCHED_BACKEND_SCHEDULE, kScheduleName, vexoschedule_sync, vexoschedule_create, vexoschedule_edit,
		vexoschedule_remove, vexoschedule_get_default, nullptr, vexoschedule_get_by_id, vexoschedule_run,
		vexoschedule_list,
	};
	return vexo::sched::fill_backend(name, kOps, backend, VEXO_SRC_FILE, __LINE__);
}

} // extern "C"