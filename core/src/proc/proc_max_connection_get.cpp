#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/sysinfo.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"

namespace {

// Per process; only a positive value is kept, so a failure is tried again on the next call.
int g_max_connection = -1;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

} // namespace

extern "C" int VLIBCProcMaxConnectionGet(void)
{
	return vexo::guard(g_max_connection, [&] {
		if (g_max_connection > 0)
			return g_max_connection;
		int value;
		char buf[128];
		if (VLIBCFileGetKeyValue("/etc.defaults/vexoinfo.conf", "maxservices", buf, sizeof buf, 0) > 0) {
			const long n = std::strtol(buf, nullptr, 10);
			value = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
		} else {
			struct sysinfo si;
			if (::sysinfo(&si) != 0) {
				VLOG_ERR("Failed to get system information, errno=%m");
				return g_max_connection;
			}
			// The memory rounded up to the next 64 MiB (up to 1 GiB) or GiB, one connection per
			// 4 MiB of it.
			const std::uint64_t mem = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
			const std::uint64_t unit = mem <= kGiB ? 64 * kMiB : kGiB;
			value = static_cast<int>((mem / unit + 1) * unit / (4 * kMiB));
		}
		if (value > 0)
			g_max_connection = value;
		return value;
	});
}
