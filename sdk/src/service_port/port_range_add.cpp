#include <algorithm>
#include <cstdlib>

#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VLIBPortRangeAdd(VLIB_PORT_RANGE *pRange, VEXO_SERVICE_CONF_PORT *pEntry)
{
	if (!pRange || !pEntry) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("Bad parameters.");
		return -1;
	}
	if (!pEntry->isRange)
		pEntry->to = pEntry->from;
	// A range given backwards is the same ports; the list keeps from <= to.
	const int from = std::min(pEntry->from, pEntry->to);
	int to = std::max(pEntry->from, pEntry->to);
	VEXO_SERVICE_CONF_PORT **at = &pRange->head;
	while (*at && (*at)->to + 1 < from)
		at = &(*at)->next;
	auto *node = static_cast<VEXO_SERVICE_CONF_PORT *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF_PORT)));
	if (!node) {
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("Out of memory.");
		return -1;
	}
	node->from = *at ? std::min(from, (*at)->from) : from;
	node->next = *at;
	*at = node;
	pRange->count++;
	// Absorb every entry that overlaps or touches the new one.
	while (node->next && node->next->from <= to + 1) {
		VEXO_SERVICE_CONF_PORT *gone = node->next;
		to = std::max(to, gone->to);
		node->next = gone->next;
		std::free(gone);
		pRange->count--;
	}
	node->to = to;
	node->isRange = node->from != node->to;
	return 0;
}
