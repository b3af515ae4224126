#include <cstring>

#include "vexosdk/ebox.h"

extern "C" int VEXOEBoxIsMainModule(VEXO_EBOX_HOST_INFO *host)
{
	char emid[VEXO_EBOX_ID_SIZE];
	if (!host || !VEXOEBoxHostInfoDeviceEmidGet(&host->handle, emid, sizeof emid))
		return 0;
	return std::strcmp(emid, "0") == 0 ? 1 : 0;
}
