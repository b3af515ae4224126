/*
 * Writes a word through the handle's operation table. The register code is ignored, since value
 * must already carry any register bits.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxGpioInfoSet(int, VEXO_EBOX_HANDLE *h, int value, int locked)
{
	return vexo::guard(0, [&] {
		if (!h)
			return 0;
		return vexo::ebox::gpio_access(
			h, locked != 0, [&] { return h->ops.GpioWrite && h->ops.GpioWrite(h, value); }, "Write GPIO fail",
			VEXO_SRC_FILE, __LINE__);
	});
}
