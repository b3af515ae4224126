#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/run.hpp"

namespace vexo {

void stdio_to_null()
{
	int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return;
	for (int std = 0; std <= 2; std++) {
		// When the open reused a closed standard descriptor, that one only loses close-on-exec.
		if (std == fd)
			::fcntl(fd, F_SETFD, 0);
		else
			::dup2(fd, std);
	}
	if (fd > 2)
		::close(fd);
}

pid_t wait_for(pid_t pid, int *status)
{
	pid_t r;
	do
		r = ::waitpid(pid, status, 0);
	while (r < 0 && errno == EINTR);
	return r;
}

pid_t start_reader(const char *path, char *const argv[], UniqueFd &out)
{
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	UniqueFd rd(fds[0]), wr(fds[1]);
	const pid_t pid = ::fork();
	if (pid == 0) {
		// A caller without standard streams may have got the pipe among 0 to 2: move it
		// above them before they are pointed at "/dev/null".
		int w = wr.get() > 2 ? wr.get() : ::fcntl(wr.get(), F_DUPFD_CLOEXEC, 3);
		stdio_to_null();
		::dup2(w, 1);
		::execv(path, argv);
		::_exit(255);
	}
	if (pid > 0)
		out = std::move(rd);
	return pid;
}

int run_capture(const char *path, const char *const argv[], std::string &out, std::size_t max)
{
	out.clear();
	UniqueFd rd;
	const pid_t pid = start_reader(path, const_cast<char *const *>(argv), rd);
	if (pid < 0)
		return -1;
	char buf[4096];
	ssize_t n;
	while ((n = read_full(rd.get(), buf, sizeof buf)) > 0)
		if (out.size() < max)
			out.append(buf, std::min(static_cast<std::size_t>(n), max - out.size()));
	rd.reset();
	int status = 0;
	if (wait_for(pid, &status) < 0)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vexo
