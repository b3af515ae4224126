// File-system space facts: statfs and statvfs of a configured path report the sizes the test
// chose, in 1 KiB blocks, over the real answer's other fields.
//
//   statfs <path> <available KB> [<total KB>]
//
// The path is compared exactly as the caller passes it. The total defaults to the available size.
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <vector>

#include "kemu.h"

namespace {

struct Space {
	std::string path;
	unsigned long long avail_kb, total_kb;
};

std::mutex g_mu;
std::vector<Space> *g_spaces = new std::vector<Space>; // never destroyed: calls may come during exit

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	g_spaces->clear();
}

void line(const std::vector<std::string> &w)
{
	if (w.size() < 3)
		return;
	const unsigned long long avail = std::strtoull(w[2].c_str(), nullptr, 10);
	std::lock_guard<std::mutex> lock(g_mu);
	g_spaces->push_back({w[1], avail, w.size() >= 4 ? std::strtoull(w[3].c_str(), nullptr, 10) : avail});
}

const bool g_registered = (kemu::register_directive({"statfs", reset, line}), true);

bool configured(const char *path, Space &out)
{
	if (!path)
		return false;
	kemu::ensure_loaded();
	std::lock_guard<std::mutex> lock(g_mu);
	for (auto &sp : *g_spaces)
		if (sp.path == path) {
			out = sp;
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
		static auto fn = kemu::real<int (*)(const char *, struct type *)>(#name); \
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
