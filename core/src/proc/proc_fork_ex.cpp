/*
 * Forks and sets up the child as the flags ask before returning 0 in it. With VLIBC_FORK_DETACH
 * the child forks again and exits, so the caller gets 1 instead of a pid.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "proc_internal.h"
#include "vexo/file_lock.hpp"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

namespace {

// Clears the environment except PATH, which keeps its value.
void keep_only_path()
{
	const char *path = std::getenv("PATH");
	// The copy is needed because clearenv may invalidate what getenv returned.
	char *keep = path ? ::strdup(path) : nullptr;
	::clearenv();
	if (keep)
		::setenv("PATH", keep, 1);
	std::free(keep);
}

} // namespace

extern "C" pid_t VLIBCProcForkEx(int flags)
{
	return vexo::guard<pid_t>(-1, [&]() -> pid_t {
		// Unflushed output would otherwise be copied into the child and could be written twice.
		std::fflush(nullptr);
		const pid_t pid = ::fork();
		if (pid < 0) {
			VERR(VLIBC_ERR_FORK);
			return -1;
		}
		if (pid > 0) {
			if (!(flags & VLIBC_FORK_DETACH))
				return pid;
			if (vexo::proc::wait_middle(pid) == 1)
				return 1;
			VERR(VLIBC_ERR_FORK);
			return -1;
		}

		if (flags & VLIBC_FORK_PRIORITY)
			::setpriority(PRIO_PROCESS, 0, 0);
		if (flags & VLIBC_FORK_ENV_PATH)
			keep_only_path();
		// Clears the lock table too, so no row keeps the number of a descriptor that close_from_3
		// closes.
		if (flags & (VLIBC_FORK_CLOSE_LOCK | VLIBC_FORK_CLOSE_FDS))
			vexo::file_lock_close_all();
		if (flags & VLIBC_FORK_DEVNULL)
			vexo::proc::stdio_to_null();
		if (flags & VLIBC_FORK_CLOSE_FDS)
			vexo::proc::close_from_3();
		if (flags & VLIBC_FORK_DETACH) {
			if (!vexo::proc::fork_worker()) {
				VLOG_ERR("Failed to fork(). errno=[%d/%m]", errno);
				::_exit(255);
			}
			::usleep(1);
		}
		// Comes after the detaching fork so that the worker, not the exiting middle process, leads
		// the new session.
		if (flags & VLIBC_FORK_SETSID)
			::setsid();
		if (flags & VLIBC_FORK_CHDIR)
			(void)!::chdir("/");
		return 0;
	});
}
