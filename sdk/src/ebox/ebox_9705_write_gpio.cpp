#include "ebox_internal.h"
#include "vexocore/diag.h"

namespace vexo::ebox {

// value holds the register's command word and its new bits; the write strobes it with both
// strobe bits, without 0x100, and with both again.
int write_gpio_9705(VEXO_EBOX_HANDLE *h, int value)
{
	if (!h) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	if (h->ops.ValueTransform)
		value = h->ops.ValueTransform(h, value);
	const int w = value | 0x300;
	if (!VEXOEBoxGpioCmdWrite(h->szGpioPath, w) || !VEXOEBoxGpioCmdWrite(h->szGpioPath, w & ~0x100) ||
	    !VEXOEBoxGpioCmdWrite(h->szGpioPath, w)) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	return 1;
}

} // namespace vexo::ebox
