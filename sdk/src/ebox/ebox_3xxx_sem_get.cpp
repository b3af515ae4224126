#include <cerrno>
#include <sys/sem.h>

#include "vexosdk/ebox.h"

extern "C" int VEXOEBox3xxxSemGet(VEXO_EBOX_HANDLE *handle, int *semid)
{
	if (!handle || !semid)
		return 0;
	const key_t key = static_cast<key_t>(VEXO_EBOX_SEM_KEY_BASE + handle->hostNumber);
	int id = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
	if (id >= 0) {
		// A new set starts free.
		if (::semctl(id, 0, SETVAL, 1) != 0)
			return 0;
	} else if (errno == EEXIST) {
		id = ::semget(key, 1, 0666);
		if (id < 0)
			return 0;
	} else {
		return 0;
	}
	*semid = id;
	return 1;
}
