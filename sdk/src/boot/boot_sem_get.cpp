/*
 * Opens or creates the boot semaphore; returns 1 with semId filled in, or 0 with it untouched.
 */
#include "vexo/guard.hpp"
#include "vexo/sysv_sem.hpp"
#include "vexosdk/boot.h"

extern "C" int VEXOBootSemGet(int *semId)
{
	return vexo::guard(0, [&] {
		if (!semId)
			return 0;
		const int id = vexo::sem_open_or_create(VEXO_BOOT_SEM_KEY);
		if (id < 0)
			return 0;
		*semId = id;
		return 1;
	});
}
