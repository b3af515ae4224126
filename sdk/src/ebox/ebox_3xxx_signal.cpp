/*
 * Signals the handle's semaphore with a change of 1; a null handle gives 0.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBox3xxxSignal(VEXO_EBOX_HANDLE *handle)
{
	return vexo::guard(0, [&] {
		return handle ? vexo::ebox::sem_change(handle, 1, VEXO_SRC_FILE, __LINE__) : 0;
	});
}
