#include "ebox_internal.h"
#include "vexocore/diag.h"

namespace vexo::ebox {

// The output word goes out with the command word of code 0.
int write_gpio_3xxx(VEXO_EBOX_HANDLE *h, int value)
{
	if (!h) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	if (h->ops.ValueTransform)
		value = h->ops.ValueTransform(h, value);
	if (!VEXOEBoxGpioCmdWrite(h->szGpioPath, value | cmd_3xxx(h, 0))) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	return 1;
}

} // namespace vexo::ebox
