/*
 * Adds the HTTP hosts, then the HTTPS hosts, to the end of the caller's list and returns their
 * total. When either read fails, what was gathered is freed and the caller's list stays untouched.
 */
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOVHostInfoALLGet(VEXO_VHOST **ppList)
{
	VCHECK_PARAM(ppList != nullptr, -1);
	VEXO_VHOST *http = nullptr, *https = nullptr;
	const int nHttp = VEXOVHostInfoGet(VEXO_VHOST_HTTP_PATH, VEXO_VHOST_HTTP, &http);
	const int nHttps = nHttp < 0 ? -1 : VEXOVHostInfoGet(VEXO_VHOST_HTTPS_PATH, VEXO_VHOST_HTTPS, &https);
	if (nHttp < 0 || nHttps < 0) {
		VEXOVHostFree(http);
		VEXOVHostFree(https);
		return -1;
	}
	VEXOVHostAppend(&http, https);
	VEXOVHostAppend(ppList, http);
	return nHttp + nHttps;
}
