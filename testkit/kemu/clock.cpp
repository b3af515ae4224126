// The kernel's clock and time zone serve the whole machine: settimeofday never reaches the
// kernel from a sandbox. Every call is answered here, traced (op clock) as
// "settimeofday tv=<seconds>|- tz=<minutes west>/<dst correction>|-", and rules of op clock make
// it fail. The process's own clock and time zone stay as they were.
#include <cerrno>
#include <string>
#include <sys/time.h>

#include "kemu.h"

extern "C" int settimeofday(const struct timeval *tv, const struct timezone *tz) noexcept
{
	kemu::ensure_loaded();
	const int err = kemu::inject(kemu::Op::Clock, "");
	const std::string detail = std::string("settimeofday tv=") + (tv ? std::to_string(tv->tv_sec) : "-") + " tz=" +
				   (tz ? std::to_string(tz->tz_minuteswest) + "/" + std::to_string(tz->tz_dsttime) : "-");
	kemu::trace(kemu::Op::Clock, detail, err);
	if (err) {
		errno = err;
		return -1;
	}
	return 0;
}
