/*
 * A host is the main module when its emid reads exactly "0"; a null host or failed read gives 0.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexosdk/ebox.h"

extern "C" int VEXOEBoxIsMainModule(VEXO_EBOX_HOST_INFO *host)
{
	return vexo::guard(0, [&] {
		char emid[VEXO_EBOX_ID_SIZE];
		if (!host || !VEXOEBoxHostInfoDeviceEmidGet(&host->handle, emid, sizeof emid))
			return 0;
		return std::strcmp(emid, "0") == 0 ? 1 : 0;
	});
}
