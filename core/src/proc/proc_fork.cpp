/*
 * Forks and, in the child only, calls stdio_to_null; the parent's standard streams stay as they
 * are.
 */
#include <unistd.h>

#include "proc_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" pid_t VLIBCProcFork(void)
{
	return vexo::guard<pid_t>(-1, [&]() -> pid_t {
		const pid_t pid = ::fork();
		if (pid < 0) {
			VLOG_ERR("fork error, errno=%m");
			return -1;
		}
		if (pid == 0)
			vexo::proc::stdio_to_null();
		return pid;
	});
}
