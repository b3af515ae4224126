/*
 * Appends configured ports as texts to pPorts->pList, creating the list if needed. After a failure
 * the texts already added stay in it.
 */
#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/firewall.h"

extern "C" int VEXOFwServicePortsFromList(const VEXO_SERVICE_CONF_PORT *pList, VEXO_FW_SERVICE_PORTS *pPorts)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pList && pPorts, -1);
		if (!pPorts->pList && !(pPorts->pList = vexo::across([&] { return VLIBCSzListAlloc(0); })))
			return -1;
		for (const VEXO_SERVICE_CONF_PORT *p = pList; p; p = p->next) {
			char text[32];
			// A single port 80 becomes "80", a range from 6881 to 6889 becomes "6881-6889".
			if (p->isRange)
				std::snprintf(text, sizeof text, "%d-%d", p->from, p->to);
			else
				std::snprintf(text, sizeof text, "%d", p->from);
			if (vexo::across([&] { return VLIBCSzListPush(&pPorts->pList, text); }) < 0)
				return -1;
		}
		// The first entry's protocol stands for the whole list.
		pPorts->protocol = VEXOFwProtocolMask(pList->protocol);
		return 0;
	});
}
