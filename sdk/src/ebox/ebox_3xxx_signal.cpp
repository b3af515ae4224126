#include <cerrno>

#include "ebox_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOEBox3xxxSignal(VEXO_EBOX_HANDLE *handle)
{
	if (!handle)
		return 0;
	switch (vexo::ebox::sem_change(handle, 1)) {
	case vexo::ebox::SemStep::Done:
		return 1;
	case vexo::ebox::SemStep::NoSemaphore:
		VLOG_ERR("VEXOEBox3xxxSemGet fail\n");
		return 0;
	case vexo::ebox::SemStep::Failed:
		break;
	}
	VLOG_ERR("semop fail semid %d errno %d\n", handle->semid, errno);
	return 0;
}
