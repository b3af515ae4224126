// System statistics with failure injection and a fixture for the physical memory: sysinfo.
// Configured with "sysinfo totalram=<n> [mem_unit=<n>]"; the trace line is "sysinfo".
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/sysinfo.h>
#include <vector>

#include "kemu.h"

using kemu::Op;

namespace {

// Set only under the configuration lock; read after ensure_loaded().
std::atomic<bool> g_set{false};
unsigned long g_totalram = 0;
unsigned g_mem_unit = 1;

void reset()
{
	g_set = false;
	g_totalram = 0;
	g_mem_unit = 1;
}

void line(kemu::Line &l)
{
	unsigned long totalram = 0;
	unsigned mem_unit = 1;
	l.option("totalram", totalram);
	l.option("mem_unit", mem_unit);
	if (!l.done())
		return;
	g_totalram = totalram;
	g_mem_unit = mem_unit;
	g_set = true;
}

constexpr kemu::Emulation kSysinfo = {.word = "sysinfo", .usage = "totalram=<n> [mem_unit=<n>]", .reset = reset, .line = line};
KEMU_REGISTER(kSysinfo);

} // namespace

extern "C" int sysinfo(struct sysinfo *info) noexcept
{
	int err = kemu::inject(Op::Sysinfo, "");
	kemu::trace(Op::Sysinfo, "", err);
	if (err) {
		errno = err;
		return -1;
	}
	static auto fn = kemu::real<int (*)(struct sysinfo *)>("sysinfo");
	int rc = fn(info);
	if (rc == 0 && g_set) {
		info->totalram = g_totalram;
		info->mem_unit = g_mem_unit;
	}
	return rc;
}
