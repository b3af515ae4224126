// System statistics with failure injection and a fixture for the physical memory: sysinfo.
// The trace line is "sysinfo".
#include <cerrno>
#include <sys/sysinfo.h>

#include "kemu.h"

using kemu::Op;

extern "C" int sysinfo(struct sysinfo *info) noexcept
{
	int err = kemu::inject(Op::Sysinfo, "");
	kemu::trace(Op::Sysinfo, "", err);
	if (err) {
		errno = err;
		return -1;
	}
	static auto fn = reinterpret_cast<int (*)(struct sysinfo *)>(kemu::next("sysinfo"));
	int rc = fn(info);
	kemu::MemInfo mem;
	if (rc == 0 && kemu::sysinfo_fixture(mem)) {
		info->totalram = mem.totalram;
		info->mem_unit = mem.mem_unit;
	}
	return rc;
}
