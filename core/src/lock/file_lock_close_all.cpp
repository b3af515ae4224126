/*
 * Closes the table's descriptors without LOCK_UN, so a parent sharing them keeps its locks.
 */
#include "vexo/file_lock.hpp"
#include "vexo/guard.hpp"
#include "vexocore/lock.h"

extern "C" int VLIBCFileLockCloseAll(void)
{
	return vexo::guard(-1, [&] {
		return vexo::file_lock_close_all();
	});
}
