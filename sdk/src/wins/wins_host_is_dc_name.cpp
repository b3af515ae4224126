/*
 * Returns 1 when this machine's own name equals szName, ignoring case; a null or unreadable name
 * gives 0.
 */
#include <strings.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "wins_internal.h"

extern "C" int VEXOWinHostIsDcName(const char *szName)
{
	return vexo::guard(0, [&] {
		char host[64] = "";
		if (!szName || VEXOWinHostNameGet(host) != 0 || strcasecmp(host, szName) != 0)
			return 0;
		VLOG_ERR("Cairnbox HostName [%s] is the same as DC netbios name [%s]", host, szName);
		return 1;
	});
}
