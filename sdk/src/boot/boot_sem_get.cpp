#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "vexosdk/boot.h"

namespace {

union semun {
	int val;
	struct semid_ds *buf;
	unsigned short *array;
};

} // namespace

extern "C" int VEXOBootSemGet(int *semId)
{
	if (!semId)
		return 0;
	// Whoever creates the set makes it free (1); everyone else takes it as it is.
	int id = ::semget(VEXO_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
	if (id >= 0) {
		semun arg{};
		arg.val = 1;
		if (::semctl(id, 0, SETVAL, arg) != 0)
			return 0;
	} else if (errno == EEXIST) {
		id = ::semget(VEXO_BOOT_SEM_KEY, 1, 0666);
		if (id < 0)
			return 0;
	} else {
		return 0;
	}
	*semId = id;
	return 1;
}
