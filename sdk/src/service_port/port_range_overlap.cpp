/*
 * Walks two sorted lists in step and adds each shared stretch to pOut, which is not cleared first.
 * For 80-90 against 85-100, the larger start and smaller end give 85-90, then the first list
 * advances because 90 < 100.
 */
#include <algorithm>

#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VLIBPortRangeOverlap(const VLIB_PORT_RANGE *pA, const VLIB_PORT_RANGE *pB, VLIB_PORT_RANGE *pOut)
{
	if (!pA || !pB || !pOut) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Bad parameters.");
		return -1;
	}
	// Both lists are sorted: step past whichever entry ends first.
	const VEXO_SERVICE_CONF_PORT *a = pA->head, *b = pB->head;
	while (a && b) {
		const int from = std::max(a->from, b->from), to = std::min(a->to, b->to);
		if (from <= to) {
			VEXO_SERVICE_CONF_PORT entry{0, 1, 0, from, to, nullptr};
			if (VLIBPortRangeAdd(pOut, &entry) != 0) {
				VLOG_ERR("Failed to VLIBPortRangeAdd().");
				return -1;
			}
		}
		if (a->to < b->to)
			a = a->next;
		else
			b = b->next;
	}
	return 0;
}
