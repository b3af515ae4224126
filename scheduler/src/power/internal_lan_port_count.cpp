/*
 * Finds the number of LAN ports, asking the kernel first, then the configuration, and settling for
 * 1. VEXOEupStatusModify uses the count to go through eth0 up to eth(n-1).
 */
#include <cstdlib>
#include <string>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/file.h"
#include "vexoscheduler/power.h"

namespace {

constexpr char kKernelCount[] = "/proc/sys/kernel/vexo_internal_netif_num";

} // namespace

extern "C" int VEXOInternalLanPortCount(void)
{
	return vexo::guard(-1, [&] {
		std::string text;
		if (vexo::read_file(kKernelCount, text)) {
			const long n = std::strtol(text.c_str(), nullptr, 10);
			// Zero or text that is not a number falls through to the configured count.
			if (n > 0)
				return static_cast<int>(n);
		}
		char value[64];
		if (VLIBCFileGetKeyValue("/etc.defaults/vexoinfo.conf", "maxlanport", value, sizeof value, 0) > 0)
			return std::atoi(value);
		return 1;
	});
}
