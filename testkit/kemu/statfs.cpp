// File-system space facts: statfs and statvfs of a configured path report the sizes the test
// chose, in 1 KiB blocks, over the real answer's other fields.
//
//   statfs <path> <available KB> [<total KB>]
//
// The path is compared exactly as the caller passes it. The total defaults to the available size.
#include <cstdlib>
#include <string>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "kemu.h"

namespace {

struct Space {
	unsigned long long avail_kb, total_kb;
};

bool configured(const char *path, Space &out)
{
	if (!path)
		return false;
	for (auto &w : kemu::directives("statfs"))
		if (w.size() >= 2 && w[0] == path) {
			out.avail_kb = std::strtoull(w[1].c_str(), nullptr, 10);
			out.total_kb = w.size() >= 3 ? std::strtoull(w[2].c_str(), nullptr, 10) : out.avail_kb;
			return true;
		}
	return false;
}

// statfs and statvfs records name these fields alike.
template <typename St> void fill(St *st, const Space &sp)
{
	st->f_bsize = 1024;
	st->f_frsize = 1024;
	st->f_blocks = sp.total_kb;
	st->f_bfree = sp.avail_kb;
	st->f_bavail = sp.avail_kb;
}

} // namespace

#define KEMU_STATFS(name, type) \
	int name(const char *path, struct type *st) \
	{ \
		static auto fn = reinterpret_cast<int (*)(const char *, struct type *)>(kemu::next(#name)); \
		int rc = fn(path, st); \
		Space sp; \
		if (rc == 0 && configured(path, sp)) \
			fill(st, sp); \
		return rc; \
	}

extern "C" {
KEMU_STATFS(statfs, statfs)
KEMU_STATFS(statfs64, statfs64)
KEMU_STATFS(statvfs, statvfs)
KEMU_STATFS(statvfs64, statvfs64)
}
