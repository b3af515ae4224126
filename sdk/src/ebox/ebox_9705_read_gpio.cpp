#include "ebox_internal.h"
#include "vexocore/diag.h"

namespace vexo::ebox {

// A read strobes the register's word with both strobe bits, then without 0x200; the node then
// answers the register, and the word goes out once more to end the cycle.
int read_gpio_9705(VEXO_EBOX_HANDLE *h, int code, int *value)
{
	const int cmd = cmd_9705(h, code);
	if (!h || !value || cmd == kNoRegister) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	const int w = cmd | 0x300;
	if (!VEXOEBoxGpioCmdWrite(h->szGpioPath, w) || !VEXOEBoxGpioCmdWrite(h->szGpioPath, w & ~0x200) ||
	    !gpio_value(h->szGpioPath, value) || !VEXOEBoxGpioCmdWrite(h->szGpioPath, w)) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	return 1;
}

} // namespace vexo::ebox
