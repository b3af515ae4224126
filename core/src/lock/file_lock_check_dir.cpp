#include "file_lock_internal.h"
#include "vexocore/lock.h"

extern "C" int VLIBCFileLockCheckDir(void)
{
	return vexo::file_lock::check_dir();
}
