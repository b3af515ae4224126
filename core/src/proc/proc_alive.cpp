#include <cerrno>
#include <csignal>

#include "vexocore/proc.h"

extern "C" int VLIBCProcAlive(pid_t pid)
{
	// kill() with 0 or a negative pid addresses process groups, not one process.
	if (pid <= 0)
		return 0;
	return ::kill(pid, 0) == 0 || errno == EPERM ? 1 : 0;
}
