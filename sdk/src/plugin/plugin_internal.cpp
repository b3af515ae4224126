/*
 * Gives the version a module expects and asks a candidate program for its own. The question runs
 * the program in a child whose standard output is a pipe. The parent collects the first line,
 * closes its end and then waits for the child to end.
 */
#include "plugin/plugin_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace vexo::sdk::plugin {

namespace {

struct Module {
	const char *name;
	int major, minor;
};

// The entry with a null name ends the search in module_version.
const Module kModules[] = {
	{"share", 2, 0},   {"user", 1, 0},       {"service", 1, 0},     {"net", 1, 0},
	{"group", 1, 0},   {"task_scheduler", 1, 0}, {"cms_client", 1, 0}, {"dirsvs", 1, 0},
	{"kyr", 1, 0},     {"volume", 1, 0},     {"certificate", 1, 0}, {"quby", 1, 0},
	{nullptr, -1, -1},
};

} // namespace

bool module_version(const char *module, int &major, int &minor)
{
	for (const Module *m = kModules; m->name; m++)
		if (std::strcmp(m->name, module) == 0) {
			major = m->major;
			minor = m->minor;
			return true;
		}
	return false;
}

bool ask_version(const std::string &path, std::string &answer)
{
	int fds[2];
	// Close-on-exec keeps the pipe's own descriptors out of the program; the copy dup2 makes does
	// not carry the flag.
	if (::pipe2(fds, O_CLOEXEC) != 0) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	vexo::UniqueFd rd(fds[0]), wr(fds[1]);
	const pid_t pid = ::fork();
	if (pid < 0) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	if (pid == 0) {
		const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		if (null >= 0)
			::dup2(null, 0);
		::dup2(fds[1], 1);
		char *const argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>("--sdk-mod-ver"), nullptr};
		::execv(path.c_str(), argv);
		::_exit(127);
	}
	// The parent's write end must go before reading starts: while it is open, read would not
	// report end of file when the child exits.
	wr.reset();
	// Only the first line counts: the read end is closed after it, so that a program that goes
	// on writing ends on SIGPIPE instead of holding the caller up.
	char buf[1024];
	size_t got = 0;
	bool line_done = false;
	while (!line_done) {
		char chunk[512];
		const ssize_t n = ::read(rd.get(), chunk, sizeof chunk);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		// One read may bring more than the first line, and the rest is dropped. The newline is not
		// stored.
		for (ssize_t i = 0; i < n && !line_done; i++) {
			if (chunk[i] == '\n' || got == sizeof buf - 1)
				line_done = true;
			else
				buf[got++] = chunk[i];
		}
	}
	rd.reset();
	// The exit status is not examined, so an answer counts even from a program that ended with an
	// error.
	int status;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
		;
	// A failed execv prints nothing and ends up here, as does an empty first line.
	if (got == 0) {
		VERR(VLIBC_ERR_READ);
		return false;
	}
	answer.assign(buf, got);
	return true;
}

} // namespace vexo::sdk::plugin
