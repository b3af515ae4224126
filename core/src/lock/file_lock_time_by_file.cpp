/*
 * Takes a flock on a file the caller names, creating it if absent, and returns 1 with the open
 * descriptor in *pFd.
 */
#include <fcntl.h>
#include <sys/file.h>

#include "file_lock_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

extern "C" int VLIBCFileLockTimeByFile(const char *szPath, int bExclusive, int timeout, int *pFd)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(szPath != nullptr && pFd != nullptr && timeout >= -1, 0);

		*pFd = ::open(szPath, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
		if (*pFd < 0) {
			VERR(VLIBC_ERR_OPEN);
			return 0;
		}
		// LOCK_NB leaves the waiting to Pacer: a timeout of 2 allows up to 41 tries.
		const int op = (bExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
		vexo::file_lock::Pacer pacer(timeout);
		do {
			if (::flock(*pFd, op) == 0)
				return 1;
		} while (pacer.next());
		VERR(VLIBC_ERR_LOCK);
		return 0;
	});
}
