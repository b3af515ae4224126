// Closing descriptor ranges with failure injection: close_range, so that a test can stand for a
// kernel without it (ENOSYS, as before Linux 5.9). The trace line holds the range and flags
// ("close_range 3 4294967295 0").
#include <cerrno>
#include <string>
#include <unistd.h>

#include "kemu.h"

using kemu::Op;

extern "C" int close_range(unsigned int first, unsigned int last, int flags) noexcept
{
	int err = kemu::inject(Op::CloseRange, "");
	kemu::trace(Op::CloseRange, std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(flags), err);
	if (err) {
		errno = err;
		return -1;
	}
	static auto fn = kemu::real<int (*)(unsigned int, unsigned int, int)>("close_range");
	return fn(first, last, flags);
}
