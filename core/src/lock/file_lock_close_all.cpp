#include "vexo/file_lock.hpp"
#include "vexocore/lock.h"

extern "C" int VLIBCFileLockCloseAll(void)
{
	return vexo::file_lock_close_all();
}
