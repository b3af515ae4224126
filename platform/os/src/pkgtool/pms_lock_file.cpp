/*
 * Waits for a shared or exclusive flock on an existing file and returns the open descriptor, which
 * carries the lock until PMSUnlockFile() gets it.
 */
#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexocore/diag.h"
#include "vexoos/pkgtool.hpp"

int VEXOPackageTool::PMSLockFile(const char *path, bool exclusive)
{
	VEXOOS_ENTER(-1, "PMSLockFile", vexo::os::arg(path), exclusive ? "1" : "0");
	VCHECK_PARAM(path, -1);
	const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	// A signal can interrupt the wait, so EINTR tries again.
	while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0)
		if (errno != EINTR) {
			::close(fd);
			return -1;
		}
	return fd;
}
