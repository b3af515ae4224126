#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCExecv(const char *szPath, char *const argv[], int bWait)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szPath && NULL != argv, -1);
		// SA_NOCLDWAIT is lifted only to collect a status: a child that is not waited for stays
		// reaped by the kernel as the caller asked, instead of lingering as a zombie.
		std::optional<vexo::proc::ChildStatusGuard> guard;
		if (bWait)
			guard.emplace();
		const pid_t pid = ::fork();
		if (pid == 0) {
			vexo::proc::stdio_to_null();
			::execv(szPath, argv);
			::_exit(255);
		}
		if (pid < 0) {
			VERR(VLIBC_ERR_EXEC);
			return -1;
		}
		if (!bWait)
			return 0;
		int status = 0;
		if (vexo::proc::wait_for(pid, &status) < 0 || !WIFEXITED(status)) {
			VERR(VLIBC_ERR_EXEC);
			return -1;
		}
		return WEXITSTATUS(status);
	});
}
