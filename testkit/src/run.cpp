/*
 * Runs a program with its standard streams on pipes, feeds it the input and collects its output
 * and exit status. After the fork one poll loop serves the parent's pipe ends and goes on until
 * all of them are closed, which sets them to -1; only then is the child reaped.
 */
#include "testkit/run.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

namespace {

[[noreturn]] void fail(const std::string &what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

void close_fd(int &fd)
{
	if (fd >= 0)
		::close(fd);
	fd = -1;
}

// The three pipes' ends, closed whichever way the run ends.
struct Pipes {
	int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
	Pipes()
	{
		if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
			// Closing the pipes may overwrite errno, which fail() reads for its message.
			const int e = errno;
			close_all();
			errno = e;
			fail("pipe2");
		}
	}
	~Pipes() { close_all(); }
	void close_all()
	{
		for (int *fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
			close_fd(*fd);
	}
	Pipes(const Pipes &) = delete;
	Pipes &operator=(const Pipes &) = delete;
};

} // namespace

RunResult run_program(const std::vector<std::string> &argv, const std::string &input, Output output)
{
	std::vector<char *> cargs;
	for (auto &s : argv)
		cargs.push_back(const_cast<char *>(s.c_str()));
	cargs.push_back(nullptr);

	Pipes pipes;
	auto &in = pipes.in, &out = pipes.out, &err = pipes.err;
	::signal(SIGPIPE, SIG_IGN);
	// Closed before the fork, so the child does not inherit a read end either and its writes to
	// stdout find no reader.
	if (output == Output::Unread)
		close_fd(out[0]);
	pid_t pid = ::fork();
	if (pid < 0)
		fail("fork");
	if (pid == 0) {
		::dup2(in[0], 0);
		::dup2(out[1], 1);
		::dup2(err[1], 2);
		::execvp(cargs[0], cargs.data());
		_exit(127);
	}
	// The parent's copies of the child's ends must go: while a write end stays open here, the
	// reads never see end of file.
	close_fd(in[0]);
	close_fd(out[1]);
	close_fd(err[1]);

	RunResult r;
	size_t written = 0;
	int &infd = in[1];
	if (input.empty())
		close_fd(infd);
	int *readers[2] = {&out[0], &err[0]};
	std::string *into[2] = {&r.out, &r.err};
	while (out[0] >= 0 || err[0] >= 0 || infd >= 0) {
		// poll() skips negative descriptors, so a closed stream can keep its slot.
		pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {infd, POLLOUT, 0}};
		if (::poll(p, 3, -1) < 0) {
			if (errno == EINTR)
				continue;
			fail("poll");
		}
		for (int i = 0; i < 2; i++) {
			if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buf[65536];
			const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
			if (n > 0)
				into[i]->append(buf, static_cast<size_t>(n));
			else if (n == 0 || errno != EINTR)
				close_fd(*readers[i]);
		}
		if (infd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
			const ssize_t n = ::write(infd, input.data() + written, input.size() - written);
			if (n > 0)
				written += static_cast<size_t>(n);
			// A program that exits without reading its input gives EPIPE here, since SIGPIPE is
			// ignored; that only ends the feeding.
			if ((n < 0 && errno != EINTR) || written == input.size())
				close_fd(infd);
		}
	}
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	// Death by a signal is told as a shell does: SIGKILL, 9, gives 137.
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return r;
}

} // namespace testkit
