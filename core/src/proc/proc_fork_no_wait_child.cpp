#include <cerrno>
#include <unistd.h>

#include "proc_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCProcForkNoWaitChild(void)
{
	return vexo::guard(-1, [&] {
		const pid_t pid = ::fork();
		if (pid < 0) {
			VERR(VLIBC_ERR_FORK);
			return -1;
		}
		if (pid > 0) {
			// Only the middle process is reaped: a wait for any child could take another child
			// of the caller and lose its status.
			if (vexo::proc::wait_middle(pid) == 1)
				return 1;
			VERR(VLIBC_ERR_FORK);
			return -1;
		}
		if (!vexo::proc::fork_worker()) {
			VLOG_ERR("Failed to fork(). errno=[%d/%m]", errno);
			::_exit(255);
		}
		vexo::proc::stdio_to_null();
		::sleep(1);
		return 0;
	});
}
