#include "proc_internal.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexocore/proc.h"

namespace vexo::proc {

ChildStatusGuard::ChildStatusGuard()
{
	if (::sigaction(SIGCHLD, nullptr, &saved_) != 0 || !(saved_.sa_flags & SA_NOCLDWAIT))
		return;
	struct sigaction act = saved_;
	act.sa_flags &= ~SA_NOCLDWAIT;
	lifted_ = ::sigaction(SIGCHLD, &act, nullptr) == 0;
}

ChildStatusGuard::~ChildStatusGuard()
{
	if (lifted_)
		::sigaction(SIGCHLD, &saved_, nullptr);
}

namespace {

// Closes the descriptors from 3 up that /proc/self/fd lists. False when it cannot be read.
bool close_listed()
{
	int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0)
		return false;
	// getdents64 into a stack buffer: a forked child of a threaded caller must not allocate.
	alignas(8) char buf[4096];
	for (;;) {
		ssize_t n = ::getdents64(dir, buf, sizeof buf);
		if (n <= 0)
			break;
		for (ssize_t off = 0; off < n;) {
			auto *d = reinterpret_cast<struct dirent64 *>(buf + off);
			off += d->d_reclen;
			int fd = 0;
			const char *p = d->d_name;
			for (; *p >= '0' && *p <= '9'; p++)
				fd = fd * 10 + (*p - '0');
			if (*p == '\0' && p != d->d_name && fd > 2 && fd != dir)
				::close(fd);
		}
	}
	::close(dir);
	return true;
}

} // namespace

void close_from_3()
{
	if (::close_range(3, ~0U, 0) == 0)
		return;
	// Kernels before 5.9 lack close_range; the appliance's is one of them.
	if (close_listed())
		return;
	long max = ::sysconf(_SC_OPEN_MAX);
	for (long fd = 3; fd < max; fd++)
		::close(static_cast<int>(fd));
}

bool fork_worker()
{
	pid_t pid = ::fork();
	if (pid < 0)
		return false;
	if (pid > 0)
		::_exit(0);
	return true;
}

int wait_middle(pid_t pid)
{
	int status = 0;
	if (wait_for(pid, &status) < 0)
		return errno == ECHILD ? 1 : -1;
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : -1;
}

int run(const char *path, int flags, char *const argv[], bool *failed)
{
	*failed = false;
	ChildStatusGuard guard;
	pid_t pid = VLIBCProcForkEx(flags);
	if (pid == 0) {
		::execv(path, argv);
		::_exit(255);
	}
	if (pid < 0) {
		*failed = true;
		return -1;
	}
	// The detached worker is not this process's child: VLIBCProcForkEx returned 1 once it
	// was started.
	if (flags & VLIBC_FORK_DETACH)
		return 0;
	int status = 0;
	if (wait_for(pid, &status) < 0) {
		if (errno == ECHILD)
			return 0;
		*failed = true;
		return -1;
	}
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	*failed = true;
	return -1;
}

} // namespace vexo::proc
