/*
 * Reads the model code of a chip from its info node and logs the host on failure, as host 0 for a
 * null handle.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxHostInfoDeviceUniqueGet(VEXO_EBOX_HANDLE *h, char *buf, int size)
{
	return vexo::guard(0, [&] {
		if (vexo::ebox::read_key(h, "Unique", buf, size, VEXO_EBOX_ID_SIZE))
			return 1;
		VLOG_ERR("Failed to get Unique of host %u", h ? static_cast<unsigned>(h->hostNumber) : 0u);
		return 0;
	});
}
