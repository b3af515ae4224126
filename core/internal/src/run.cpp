#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/run.hpp"
#include "vexo/unique_fd.hpp"

extern char **environ;

namespace vexo {

namespace {

// The spawn attributes and file actions, released on every path.
struct SpawnSetup {
	posix_spawn_file_actions_t actions;
	bool ok;
	SpawnSetup() { ok = ::posix_spawn_file_actions_init(&actions) == 0; }
	~SpawnSetup()
	{
		if (ok)
			::posix_spawn_file_actions_destroy(&actions);
	}
	SpawnSetup(const SpawnSetup &) = delete;
	SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

int run_capture(const char *path, const char *const argv[], std::string &out, std::size_t max)
{
	out.clear();
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	UniqueFd rd(fds[0]), wr(fds[1]);
	// A caller without standard streams may have got the pipe among 0 to 2, which the child's
	// own streams replace: move the write end above them.
	if (wr.get() <= 2) {
		wr.reset(::fcntl(wr.get(), F_DUPFD_CLOEXEC, 3));
		if (!wr)
			return -1;
	}
	SpawnSetup setup;
	if (!setup.ok || ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
	    ::posix_spawn_file_actions_adddup2(&setup.actions, wr.get(), 1) != 0 ||
	    ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0) != 0)
		return -1;
	pid_t pid;
	if (::posix_spawn(&pid, path, &setup.actions, nullptr, const_cast<char *const *>(argv), environ) != 0)
		return -1;
	wr.reset();
	char buf[4096];
	for (;;) {
		ssize_t n = ::read(rd.get(), buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		if (out.size() < max)
			out.append(buf, std::min(static_cast<std::size_t>(n), max - out.size()));
	}
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return -1;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vexo
