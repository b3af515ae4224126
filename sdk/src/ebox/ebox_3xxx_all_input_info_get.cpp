#include <cstring>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// The output word: register 3 shifted right by 2 (register 6 on the second module of most
// models), register 4's bits 3 and 4 as bits 5 and 10, register 5's bits 2, 3 and 4 as bits
// 11, 12 and 15.
extern "C" int VEXOEBox3xxxAllInputInfoGet(VEXO_EBOX_HANDLE *h, int *word)
{
	return vexo::guard(0, [&] {
		using namespace vexo::ebox;
		if (!h || !word)
			return 0;
		char emid[VEXO_EBOX_ID_SIZE];
		const bool second = VEXOEBoxHostInfoDeviceEmidGet(h, emid, sizeof emid) && std::strcmp(emid, "0") != 0;
		const int first = second && !model_is(model_of(h), {"Falcon", "Falconpx", "Osprey"}) ? 6 : 3;
		int base, r4, r5;
		if (!VEXOEBoxGpioInfoGet(first, h, &base, 0) || !VEXOEBoxGpioInfoGet(4, h, &r4, 0) ||
		    !VEXOEBoxGpioInfoGet(5, h, &r5, 0))
			return 0;
		int w = base >> 2;
		if (r4 & 0x08)
			w |= 0x20;
		if (r4 & 0x10)
			w |= 0x400;
		if (r5 & 0x04)
			w |= 0x800;
		if (r5 & 0x08)
			w |= 0x1000;
		if (r5 & 0x10)
			w |= 0x8000;
		*word = w;
		if (!h->ops.IsPowerOn) {
			VLOG_ERR("IsPowerOn is not implemented");
			return 0;
		}
		return h->ops.IsPowerOn(h, &base) == 1 ? 1 : 0;
	});
}
