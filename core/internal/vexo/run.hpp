// Running a program directly (never through a shell) and collecting what it prints.
#pragma once

#include <cstddef>
#include <string>

namespace vexo {

// Starts the program at path with the argument vector argv (argv[0] included, ended by a null
// pointer) and the caller's environment, its standard input and error on "/dev/null", and keeps
// the first max bytes of its standard output in out; the rest is read and dropped, so the
// program never stalls on a full pipe. Waits for it. The exit status (0 to 255), or -1 when it
// could not be started, ended by a signal, or could not be waited for.
int run_capture(const char *path, const char *const argv[], std::string &out, std::size_t max);

} // namespace vexo
