/*
 * Parses a list of ports and from:to ranges and adds them to the range object one by one, stopping
 * at the first that is refused.
 */
#include <cstdlib>
#include <string>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBPortRangeImport(VLIB_PORT_RANGE *pRange, const char *szPorts)
{
	return vexo::guard(-1, [&] {
		if (!pRange || !szPorts) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Bad parameters.");
			return -1;
		}
		for (const std::string &word : vexo::service::split_words(szPorts)) {
			VEXO_SERVICE_CONF_PORT entry{};
			const size_t colon = word.find(':');
			// atoi stops at the colon, so "5000:5010" gives from 5000 here and to 5010 below; a
			// word without a colon leaves to and isRange at 0.
			entry.from = std::atoi(word.c_str());
			if (colon != std::string::npos) {
				entry.isRange = 1;
				entry.to = std::atoi(word.c_str() + colon + 1);
			}
			if (VLIBPortRangeAdd(pRange, &entry) != 0) {
				VLOG_ERR("Failed to VLIBPortRangeAdd().");
				return -1;
			}
		}
		return 0;
	});
}
