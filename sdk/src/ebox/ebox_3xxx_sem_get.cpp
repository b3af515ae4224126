/*
 * Opens or creates the System V semaphore whose key is the base plus the handle's host number, so
 * handles of one host share it.
 */
#include "vexo/guard.hpp"
#include "vexo/sysv_sem.hpp"
#include "vexosdk/ebox.h"

extern "C" int VEXOEBox3xxxSemGet(VEXO_EBOX_HANDLE *handle, int *semid)
{
	return vexo::guard(0, [&] {
		if (!handle || !semid)
			return 0;
		const int id = vexo::sem_open_or_create(static_cast<key_t>(VEXO_EBOX_SEM_KEY_BASE + handle->hostNumber));
		if (id < 0)
			return 0;
		*semid = id;
		return 1;
	});
}
