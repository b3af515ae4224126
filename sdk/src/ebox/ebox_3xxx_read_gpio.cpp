#include "ebox_internal.h"
#include "vexocore/diag.h"

namespace vexo::ebox {

// Selecting register code c is writing its command word; the node then answers its value.
int read_gpio_3xxx(VEXO_EBOX_HANDLE *h, int code, int *value)
{
	if (!h || !value || !VEXOEBoxGpioCmdWrite(h->szGpioPath, cmd_3xxx(h, code)) || !gpio_value(h->szGpioPath, value)) {
		vexo::ebox::op_error(VEXO_EBOX_ERR_GPIO);
		return 0;
	}
	return 1;
}

} // namespace vexo::ebox
