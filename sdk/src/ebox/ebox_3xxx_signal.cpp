#include "ebox_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOEBox3xxxSignal(VEXO_EBOX_HANDLE *handle)
{
	return handle ? vexo::ebox::sem_change(handle, 1, VEXO_SRC_FILE, __LINE__) : 0;
}
