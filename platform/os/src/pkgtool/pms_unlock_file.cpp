/*
 * Drops the lock and closes the descriptor, even when the unlock reports failure.
 */
#include <sys/file.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexoos/pkgtool.hpp"

int VEXOPackageTool::PMSUnlockFile(int fd)
{
	if (::vexo::os::enter("PMSUnlockFile", {}) || fd < 0)
		return -1;
	const int rc = ::flock(fd, LOCK_UN);
	::close(fd);
	return rc == 0 ? 0 : -1;
}
