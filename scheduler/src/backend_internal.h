// Shared internals of the task operations: the process's backend table and the choice of a
// backend by the task's backend field.
#pragma once

#include <cstdlib>

#include "vexo/guard.hpp"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"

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

// The backend table after registering the backends, or nullptr after logging the failure at
// file and line.
BackendTable *ready_table(const char *file, int line);

// Whether a backend may hold the id: one without owns_id is asked about every id.
inline bool may_hold(const VEXO_SCHED_BACKEND &b, int id)
{
	return b.owns_id == nullptr || b.owns_id(id) == 1;
}

// The run status of a command from the shell's wait status ws (-1: not run): 3 ran with 0,
// 4 not run, 6 ended by a signal, 5 stopped, 7 other exit status, the comment holding the
// signal or status number.
void run_status(int ws, int *pStatusCode, char *szComment, int cbComment);

// A backend's init: fills the record with the slots of ops when name is ops' name, else logs
// "backend name is mismatch" at file and line and gives -1 (0x0D00).
int fill_backend(const char *name, const VEXO_SCHED_BACKEND &ops, VEXO_SCHED_BACKEND *backend, const char *file,
		 int line);

// A change of a backend's store and the sync after it: write(id, task) (a NULL task removes),
// then sync() unless write gave 0. write's result (1 or 0), or -1 after logging "set task
// failed." or the sync failure, "<syncFailed> [0x....]", at file and line.
int write_and_sync(int (*write)(int, const VEXO_SCHED_TASK *), int (*sync)(), int id, const VEXO_SCHED_TASK *task,
		   const char *syncFailed, const char *file, int line);

// Own a hash or a list that the core's functions may reallocate through its address.
struct Hash {
	VLIBSZHASH *p;
	explicit Hash(int size) : p(VLIBCSzHashAlloc(size)) {}
	Hash(const Hash &) = delete;
	Hash &operator=(const Hash &) = delete;
	~Hash() { VLIBCSzHashFree(p); }
};
struct List {
	VLIBSZLIST *p = VLIBCSzListAlloc(0);
	List() = default;
	List(const List &) = delete;
	List &operator=(const List &) = delete;
	~List() { VLIBCSzListFree(p); }
};

// Owns a task list.
struct TaskList {
	VEXO_SCHED_TASK *head = nullptr;
	TaskList() = default;
	TaskList(const TaskList &) = delete;
	TaskList &operator=(const TaskList &) = delete;
	~TaskList() { VEXOSchedTaskListFree(&head); }

	// Puts task at the front (it is the list's from now on).
	void push_front(VEXO_SCHED_TASK *task)
	{
		task->link = head;
		head = task;
	}
	// Takes task: put at the front when the caller's filter (run as the caller's code; NULL
	// accepts all) accepts it, else freed. Whether it was accepted.
	bool offer(VEXO_SCHED_TASK *task, int (*filter)(VEXO_SCHED_TASK *))
	{
		int accepted = 1;
		if (filter != nullptr) {
			vexo::CallerCode caller;
			accepted = filter(task);
		}
		if (!accepted) {
			std::free(task);
			return false;
		}
		push_front(task);
		return true;
	}
	// Hands the whole list over to the end of *ppList.
	void append_to(VEXO_SCHED_TASK **ppList)
	{
		while (*ppList != nullptr)
			ppList = &(*ppList)->link;
		*ppList = head;
		head = nullptr;
	}
};

} // namespace vexo::sched
