/*
 * Opens a one-semaphore set by key and steps it; the id from the first function feeds the second.
 */
#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "vexo/sysv_sem.hpp"

namespace vexo {

namespace {

union semun {
	int val;
	struct semid_ds *buf;
	unsigned short *array;
};

} // namespace

int sem_open_or_create(key_t key)
{
	// IPC_EXCL lets a single process create the set, so a later opener never resets to 1 a
	// semaphore somebody holds.
	int id = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
	if (id >= 0) {
		semun arg{};
		arg.val = 1;
		return ::semctl(id, 0, SETVAL, arg) == 0 ? id : -1;
	}
	return errno == EEXIST ? ::semget(key, 1, 0666) : -1;
}

bool sem_step(int id, short delta)
{
	sembuf op{0, delta, SEM_UNDO};
	while (::semop(id, &op, 1) != 0) {
		if (errno != EINTR)
			return false;
	}
	return true;
}

} // namespace vexo
