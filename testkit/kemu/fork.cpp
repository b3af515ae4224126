// Process creation with failure injection: fork. The trace line is "fork".
#include <cerrno>
#include <unistd.h>

#include "kemu.h"

using kemu::Op;

extern "C" pid_t fork(void)
{
	int err = kemu::inject(Op::Fork, "");
	kemu::trace(Op::Fork, "", err);
	if (err) {
		errno = err;
		return -1;
	}
	static auto fn = kemu::real<pid_t (*)()>("fork");
	return fn();
}
