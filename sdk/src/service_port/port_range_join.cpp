/*
 * Merges one range into another by adding its entries one at a time; a failure midway leaves the
 * entries already added in place.
 */
#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VLIBPortRangeJoin(VLIB_PORT_RANGE *pRange, const VLIB_PORT_RANGE *pOther)
{
	if (!pRange || !pOther) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Bad parameters.");
		return -1;
	}
	for (const VEXO_SERVICE_CONF_PORT *p = pOther->head; p; p = p->next) {
		VEXO_SERVICE_CONF_PORT entry{0, 1, 0, p->from, p->to, nullptr};
		if (VLIBPortRangeAdd(pRange, &entry) != 0) {
			VLOG_ERR("Failed to VLIBPortRangeAdd().");
			return -1;
		}
	}
	return 0;
}
