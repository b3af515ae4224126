// Advisory file locks with failure injection: flock. The trace line holds the file and the
// operation ("flock /tmp/lock/lock_pw 6").
#include <cerrno>
#include <string>
#include <sys/file.h>

#include "kemu.h"

using kemu::Op;

extern "C" int flock(int fd, int op)
{
	std::string path = kemu::wants_path(Op::Flock) ? kemu::fd_path(fd) : std::string();
	int err = kemu::inject(Op::Flock, path);
	kemu::trace(Op::Flock, path + " " + std::to_string(op), err);
	if (err) {
		errno = err;
		return -1;
	}
	static auto fn = reinterpret_cast<int (*)(int, int)>(kemu::next("flock"));
	return fn(fd, op);
}
