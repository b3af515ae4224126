// SysV semaphores shared between processes by a well-known key.
#pragma once

#include <sys/types.h>

namespace vexo {

// The id of the one-semaphore set of key (mode 0666): whoever creates the set makes it free
// (value 1), everyone else takes it as it is. -1 on failure (errno kept).
int sem_open_or_create(key_t key);

} // namespace vexo
