/*
 * Runs the full lock-directory check, without the shortcut for an unchanged directory.
 */
#include "file_lock_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/lock.h"

extern "C" int VLIBCFileLockCheckDir(void)
{
	return vexo::guard(-1, [&] {
		return vexo::file_lock::check_dir();
	});
}
