#include <fcntl.h>
#include <sys/file.h>

#include "file_lock_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

namespace {

using vexo::file_lock::Row;

enum class Attempt { Held, Retry, Refused };

bool is_shared(int op)
{
	return (op & ~LOCK_NB) == LOCK_SH;
}

bool is_exclusive(int op)
{
	return (op & ~LOCK_NB) == LOCK_EX;
}

// One pass over the table in table order. Every row it opened or counted up is added to
// *touched, so that a failed attempt can give back exactly what it took.
Attempt attempt(unsigned want, int op, unsigned *touched)
{
	bool all = true;
	for (Row *r = vexo::file_lock::g_table; r->bit; r++) {
		if (!(want & r->bit))
			continue;
		if (r->fd >= 0) {
			// A shared hold is never upgraded: another process may share it, and
			// waiting for it here could wait for ourselves.
			if (is_shared(r->mode) && is_exclusive(op))
				return Attempt::Refused;
			r->count++;
			*touched |= r->bit;
			continue;
		}
		int fd = ::open(r->path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
		if (fd < 0) {
			all = false;
			continue;
		}
		r->fd = fd;
		r->count = 1;
		*touched |= r->bit;
		if (::flock(fd, op) != 0)
			return Attempt::Retry;
		r->mode = op;
	}
	return all ? Attempt::Held : Attempt::Retry;
}

} // namespace

extern "C" int VLIBCFileLock(int flags, int timeout)
{
	return vexo::guard(-1, [&] {
		if (vexo::file_lock::check_dir_if_changed() != 0)
			return -1;
		const unsigned want = static_cast<unsigned>(flags) & ~0xFu;
		const int op = flags & 0xF;
		// Anything else in the low bits would make flock unlock or fail on every attempt.
		if (want && !is_shared(op) && !is_exclusive(op)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (timeout >= -1) {
			vexo::file_lock::Pacer pacer(timeout);
			for (;;) {
				unsigned touched = 0;
				Attempt a = attempt(want, op, &touched);
				if (a == Attempt::Held)
					return 0;
				if (touched)
					VLIBCFileUnlock(static_cast<int>(touched));
				if (a == Attempt::Refused || !pacer.next())
					break;
			}
		}
		VERR(VLIBC_ERR_LOCK);
		return -1;
	});
}
