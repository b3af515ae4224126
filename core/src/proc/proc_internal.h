// The process family's shared internals: collecting a child's status, the standard streams
// of a prepared child, closing inherited descriptors, the detaching double fork, running an
// argument vector in a prepared child, and reading a program's output.
#pragma once

#include <csignal>
#include <sys/types.h>

#include "vexo/run.hpp"
#include "vexo/unique_fd.hpp"

namespace vexo::proc {

// While alive, SIGCHLD's action is without SA_NOCLDWAIT, so that the exit status of a child
// can be collected; the caller's action is set again when it ends.
class ChildStatusGuard {
public:
	ChildStatusGuard();
	~ChildStatusGuard();
	ChildStatusGuard(const ChildStatusGuard &) = delete;
	ChildStatusGuard &operator=(const ChildStatusGuard &) = delete;

private:
	struct sigaction saved_ {};
	bool lifted_ = false;
};

// The shared helpers for a child's streams, its status and its output.
using vexo::start_reader;
using vexo::stdio_to_null;
using vexo::wait_for;

// Closes every descriptor from 3 up, in a forked child. close_range where the kernel has it,
// else the open descriptors listed in /proc/self/fd, else every number below the limit.
void close_from_3();

// In a child about to detach: forks the worker. Returns true in the worker; the middle
// process exits with 0 once the worker is forked, or gets false (errno kept) when the fork
// failed, and must then log and exit with 255.
bool fork_worker();

// In the parent of a detaching child: waits for the middle process. 1 when it exited with 0
// or there was no child to wait for, -1 otherwise.
int wait_middle(pid_t pid);

// Runs path with argv (argv[0] included, NULL-terminated) in a child prepared by
// VLIBCProcForkEx(flags) and waits for it, SA_NOCLDWAIT lifted meanwhile. The exit status;
// 0 when there is no child to wait for (with the detach flag: once the program started);
// -1 with *failed set when the fork failed, the child ended by a signal or the wait failed.
int run(const char *path, int flags, char *const argv[], bool *failed);

} // namespace vexo::proc
