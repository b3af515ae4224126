// Running a program directly (never through a shell) and reading what it prints.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "vexo/unique_fd.hpp"

namespace vexo {

// Points standard input, output and error at "/dev/null" (opened read-write); the extra
// descriptor is closed when above 2. Only async-signal-safe calls: for a forked child.
void stdio_to_null();

// waitpid(pid, status, 0), retried when interrupted; waitpid's result, errno kept.
pid_t wait_for(pid_t pid, int *status);

// Starts path with argv (argv[0] included, NULL-terminated) in a plain child whose standard
// input and error are on "/dev/null" and whose standard output is a pipe; out gets the pipe's
// reading end. A program that cannot be executed exits with 255. The child's pid, or -1
// (errno kept) when the pipe or the fork failed.
pid_t start_reader(const char *path, char *const argv[], UniqueFd &out);

// Runs path as start_reader does, keeps the first max bytes of its standard output in out
// (the rest is read and dropped, so the program never stalls on a full pipe) and waits for
// it. The exit status (0 to 255), or -1 when it could not be started, ended by a signal, or
// could not be waited for.
int run_capture(const char *path, const char *const argv[], std::string &out, std::size_t max);

} // namespace vexo
