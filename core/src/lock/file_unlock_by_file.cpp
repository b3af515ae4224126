/*
 * Unlocks and closes a descriptor such as VLIBCFileLockTimeByFile hands out, turning 0 or -1 into
 * 1 or 0.
 */
#include "file_lock_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

extern "C" int VLIBCFileUnlockByFile(int fd)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(fd >= 0, 0);
		return vexo::file_lock::unlock_and_close(fd) == 0 ? 1 : 0;
	});
}
