#include <cstdlib>
#include <string>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

// Set by the kernel when it booted from a USB device.
const char kDynModule[] = "/proc/sys/kernel/vexo_dyn_module";

} // namespace

extern "C" int VEXOManutilIsUsbBoot(void)
{
	const char *const func = __func__; // the lambda's own would be "operator()"
	return vexo::guard(0, [&] {
		std::string text;
		if (!vexo::read_file(kDynModule, text)) {
			VLOG_FN_AS(LOG_ERR, func, "failed to open %s", "SZF_SYS_HAS_DYN_MODULE");
			return 0;
		}
		return std::strtol(text.c_str(), nullptr, 10) != 0 ? 1 : 0;
	});
}
