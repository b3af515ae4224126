// SysV semaphores shared between processes by a well-known key.
#pragma once

#include <sys/types.h>

namespace vexo {

// The id of the one-semaphore set of key (mode 0666): whoever creates the set makes it free
// (value 1), everyone else takes it as it is. -1 on failure (errno kept).
int sem_open_or_create(key_t key);

// One operation on the semaphore of the one-semaphore set id: -1 takes it (waiting while it is
// taken), +1 gives it back. SEM_UNDO, so the kernel gives back what a process still holds when
// it ends; a wait a signal interrupts goes on. False with errno set.
bool sem_step(int id, short delta);

} // namespace vexo
