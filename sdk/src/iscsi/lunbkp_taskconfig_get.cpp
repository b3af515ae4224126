#include "vexosdk/lunbkp.h"

// The name the backup application binds for reading one LUN backup task: the same read, under
// the same lock, as VEXOiSCSILunBkpTaskConfigGet.
extern "C" int lunbkp_taskconfig_get(const char *task, VEXO_LUNBKP_TASK *record)
{
	return VEXOiSCSILunBkpTaskConfigGet(task, record);
}
