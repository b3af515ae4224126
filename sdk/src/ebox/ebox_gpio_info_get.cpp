/*
 * Reads a register through the handle's own operation table; a caller already holding the host's
 * semaphore passes 0 for locked.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxGpioInfoGet(int code, VEXO_EBOX_HANDLE *h, int *value, int locked)
{
	return vexo::guard(0, [&] {
		if (code == 0 || !h || !value)
			return 0;
		return vexo::ebox::gpio_access(
			h, locked != 0, [&] { return h->ops.GpioRead && h->ops.GpioRead(h, code, value); }, "Read GPIO fail",
			VEXO_SRC_FILE, __LINE__);
	});
}
