#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/firewall.h"

extern "C" int VEXOFTPDefaultPasvPortGet(VEXO_FTP_PASV_RANGE *pRange)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pRange != nullptr, -1);
		int connections = vexo::across([&] { return VLIBCProcMaxConnectionGet(); });
		if (connections <= 0)
			connections = 32;
		// Two passive ports for every 32 connections, from 55536 on, at most up to 55664.
		const int last = 55535 + 2 * (connections / 32);
		pRange->first = 55536;
		pRange->last = last > 55663 ? 55664 : last;
		return 0;
	});
}
