#include <unistd.h>

#include "proc_internal.h"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" pid_t VLIBCProcFork(void)
{
	const pid_t pid = ::fork();
	if (pid < 0) {
		VLOG_ERR("fork error, errno=%m");
		return -1;
	}
	if (pid == 0)
		vexo::proc::stdio_to_null();
	return pid;
}
