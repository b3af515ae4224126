/*
 * Allocates a zeroed host, so that VEXOVHostFree can take it before its strings are set; null when
 * memory runs out.
 */
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" VEXO_VHOST *VEXOVHostCreate(void)
{
	auto *host = static_cast<VEXO_VHOST *>(std::calloc(1, sizeof(VEXO_VHOST)));
	if (!host) {
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("out of memory!!");
	}
	return host;
}
