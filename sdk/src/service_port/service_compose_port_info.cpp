/*
 * Checks a template port entry and pushes a heap copy of it on the front of the caller's list, so
 * repeated calls build the list in reverse.
 */
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOServiceComposePortInfo(const VEXO_SERVICE_CONF_PORT *pTemplate, VEXO_SERVICE_CONF_PORT **ppList)
{
	// One protocol bit is enough. A reversed range is refused, but from and to are compared only
	// when isRange is set.
	if (!pTemplate || !ppList || (pTemplate->direction != 0 && pTemplate->direction != 1) ||
	    (pTemplate->isRange != 0 && pTemplate->isRange != 1) ||
	    (pTemplate->protocol & (VEXO_SERVICE_PROTO_TCP | VEXO_SERVICE_PROTO_UDP)) == 0 ||
	    (pTemplate->isRange && pTemplate->to < pTemplate->from)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Bad Parameters!" VERR_FMT, VERR_ARGS);
		return -1;
	}
	auto *entry = static_cast<VEXO_SERVICE_CONF_PORT *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF_PORT)));
	if (!entry) {
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("Failed to allocate VEXO_SERVICE_CONF_PORT! " VERR_FMT, VERR_ARGS);
		return -1;
	}
	*entry = *pTemplate;
	entry->next = *ppList;
	*ppList = entry;
	return 0;
}
