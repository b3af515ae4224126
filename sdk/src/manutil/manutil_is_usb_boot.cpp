#include <cstdlib>
#include <string>

#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

// Set by the kernel when it booted from a USB device.
const char kDynModule[] = "/proc/sys/kernel/vexo_dyn_module";

} // namespace

extern "C" int VEXOManutilIsUsbBoot(void)
{
	std::string text;
	if (!vexo::read_file(kDynModule, text)) {
		VLOG_FN_ERR("failed to open %s", "SZF_SYS_HAS_DYN_MODULE");
		return 0;
	}
	return std::strtol(text.c_str(), nullptr, 10) != 0 ? 1 : 0;
}
