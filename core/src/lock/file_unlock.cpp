#include "file_lock_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/lock.h"

extern "C" int VLIBCFileUnlock(int bits)
{
	return vexo::guard(-1, [&] {
		int rc = 0;
		for (vexo::file_lock::Row *r = vexo::file_lock::g_table; r->bit; r++) {
			if (!(static_cast<unsigned>(bits) & r->bit) || r->fd < 0)
				continue;
			if (r->count > 1) {
				r->count--;
				continue;
			}
			// The row is cleared whatever the release gives: the close drops the lock anyway.
			int fd = r->fd;
			r->fd = -1;
			r->count = 0;
			if (vexo::file_lock::unlock_and_close(fd) != 0)
				rc = -1;
		}
		return rc;
	});
}
