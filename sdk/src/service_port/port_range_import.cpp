#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// The entries are merged with the range's own in one sorted pass rather than added one by one,
// which would walk the list for each: the result is the same merged list.
extern "C" int VLIBPortRangeImport(VLIB_PORT_RANGE *pRange, const char *szPorts)
{
	return vexo::guard(-1, [&] {
		if (!pRange || !szPorts) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Bad parameters.");
			return -1;
		}
		std::vector<std::pair<int, int>> spans;
		for (const VEXO_SERVICE_CONF_PORT *p = pRange->head; p; p = p->next)
			spans.emplace_back(p->from, p->to);
		for (const std::string &word : vexo::service::split_words(szPorts)) {
			const size_t colon = word.find(':');
			const int from = std::atoi(word.c_str());
			const int to = colon == std::string::npos ? from : std::atoi(word.c_str() + colon + 1);
			// "90:80" is the same ports as "80:90".
			spans.emplace_back(std::min(from, to), std::max(from, to));
		}
		std::sort(spans.begin(), spans.end());
		vexo::service::PortsPtr head;
		VEXO_SERVICE_CONF_PORT *tail = nullptr;
		int count = 0;
		for (size_t i = 0; i < spans.size();) {
			int from = spans[i].first, to = spans[i].second;
			// Entries that overlap or touch become one.
			for (i++; i < spans.size() && spans[i].first <= to + 1; i++)
				to = std::max(to, spans[i].second);
			auto *node = static_cast<VEXO_SERVICE_CONF_PORT *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF_PORT)));
			if (!node) {
				VERR(VLIBC_ERR_NO_MEMORY);
				VLOG_ERR("Out of memory.");
				VLOG_ERR("Failed to VLIBPortRangeAdd().");
				return -1;
			}
			node->from = from;
			node->to = to;
			node->isRange = from != to;
			if (tail)
				tail->next = node;
			else
				head.reset(node);
			tail = node;
			count++;
		}
		VEXOServiceConfPortsFree(pRange->head);
		pRange->head = head.release();
		pRange->count = count;
		return 0;
	});
}
