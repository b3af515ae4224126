// The process family's shared internals: collecting a child's status, the standard streams
// of a prepared child, closing inherited descriptors, the detaching double fork, running an
// argument vector in a prepared child, and reading a program's output.
#pragma once

#include <csignal>
#include <sys/types.h>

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

// waitpid(pid, status, 0), retried when interrupted; waitpid's result, errno kept.
pid_t wait_for(pid_t pid, int *status);

// Points standard input, output and error at "/dev/null" (opened read-write); the extra
// descriptor is closed when above 2. Only async-signal-safe calls: for a forked child.
void stdio_to_null();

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

// Starts path with argv (argv[0] included, NULL-terminated) in a plain child whose standard
// input and error are on "/dev/null" and whose standard output is a pipe; out gets the pipe's
// reading end. The child's pid, or -1 (errno kept) when the pipe or the fork failed.
pid_t start_reader(const char *path, char *const argv[], UniqueFd &out);

// Runs path with argv (argv[0] included, NULL-terminated) in a child prepared by
// VLIBCProcForkEx(flags) and waits for it, SA_NOCLDWAIT lifted meanwhile. The exit status;
// 0 when there is no child to wait for (with the detach flag: once the program started);
// -1 with *failed set when the fork failed, the child ended by a signal or the wait failed.
int run(const char *path, int flags, char *const argv[], bool *failed);

} // namespace vexo::proc
