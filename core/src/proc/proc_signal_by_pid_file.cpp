/*
 * Sends a signal to the process named in a pid file; with sig 0, kill() only tests that the
 * process can be signalled.
 */
#include <csignal>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCProcSignalByPidFile(const char *szPidFile, int sig)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != szPidFile && 0 <= sig, -1);
		const int pid = VLIBCReadPidFile(szPidFile);
		// Zero is refused as well: kill(0, sig) would signal the caller's own process group.
		if (pid <= 0) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		if (::kill(pid, sig) != 0) {
			VERR(VLIBC_ERR_PROCESS);
			return -1;
		}
		return 0;
	});
}
