/*
 * The first chip names the model; without one to ask, it is "Unknown".
 */
#include "vexosdk/ebox.h"

extern "C" const char *VEXOEBoxUnitModelGet(VEXO_EBOX_UNIT_HANDLE *h)
{
	if (!h || !h->chain || !h->chain->ops.ModelGet)
		return "Unknown";
	return h->chain->ops.ModelGet(h->chain);
}
