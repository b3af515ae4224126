// Starting a program with an argument vector and collecting what it writes.
#pragma once

#include <string>
#include <vector>

namespace testkit {

struct RunResult {
	int status = -1; // exit code, or 128 + signal number
	std::string out;
	std::string err;
};

// Where the program's standard output goes.
enum class Output {
	Collected, // into RunResult::out
	Unread,    // a pipe whose reading end is closed before the start: every write fails (EPIPE)
};

// Runs argv (argv[0] looked up in PATH) with input on its standard input and waits for it,
// reading both output streams as they come, so neither can stall the program. SIGPIPE is
// ignored in this process, and so in the program too. 127 when argv[0] cannot be started;
// std::runtime_error when no pipe or process can be made.
RunResult run_program(const std::vector<std::string> &argv, const std::string &input = "",
		      Output output = Output::Collected);

} // namespace testkit
