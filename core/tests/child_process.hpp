// Forked helper processes for tests between processes (locks, per-process caches).
#pragma once

#include <cerrno>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace vexo::test::core {

// Runs fn in a forked child and returns its exit status (fn's result, 0..255), or -1 when the
// child did not exit normally.
inline int in_child(const std::function<int()> &fn)
{
	pid_t pid = ::fork();
	if (pid < 0)
		return -1;
	if (pid == 0)
		::_exit(fn());
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs fn in a forked child and returns its result (any int), or -999 when it sent none: for
// per-process state such as caches, which only a new process starts afresh.
inline int result_in_child(const std::function<int()> &fn)
{
	int fds[2];
	if (::pipe(fds) != 0)
		return -999;
	pid_t pid = ::fork();
	if (pid == 0) {
		::close(fds[0]);
		int rc = fn();
		(void)!::write(fds[1], &rc, sizeof rc);
		::_exit(0);
	}
	::close(fds[1]);
	int rc = -999;
	if (pid < 0 || ::read(fds[0], &rc, sizeof rc) != sizeof rc)
		rc = -999;
	::close(fds[0]);
	while (pid > 0 && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
	return rc;
}

// A child that runs take(), reports its result and keeps what it took until release() (or,
// with hold_ms >= 0, until that many milliseconds after reporting), then runs give().
class Holder {
public:
	Holder(const std::function<int()> &take, const std::function<void()> &give, int hold_ms = -1)
	{
		int ready[2], go[2];
		if (::pipe(ready) != 0 || ::pipe(go) != 0)
			return;
		pid_ = ::fork();
		if (pid_ == 0) {
			::close(ready[0]);
			::close(go[1]);
			int rc = take();
			(void)!::write(ready[1], &rc, sizeof rc);
			if (hold_ms >= 0) {
				::usleep(static_cast<useconds_t>(hold_ms) * 1000);
			} else {
				char c;
				(void)!::read(go[0], &c, 1);
			}
			give();
			::_exit(0);
		}
		::close(ready[1]);
		::close(go[0]);
		go_ = go[1];
		if (pid_ < 0 || ::read(ready[0], &result_, sizeof result_) != sizeof result_)
			result_ = -999;
		::close(ready[0]);
	}
	~Holder() { release(); }
	Holder(const Holder &) = delete;
	Holder &operator=(const Holder &) = delete;

	// What take() returned.
	int result() const { return result_; }

	// Lets the child give back what it holds and waits for it to end.
	void release()
	{
		if (go_ >= 0) {
			::close(go_);
			go_ = -1;
		}
		if (pid_ > 0) {
			int status;
			while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
			}
			pid_ = -1;
		}
	}

private:
	pid_t pid_ = -1;
	int go_ = -1;
	int result_ = -999;
};

} // namespace vexo::test::core
