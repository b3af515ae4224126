/*
 * Turns a list of port ranges into comma-separated text in a malloc'ed string that the caller must
 * free, and returns its length without the terminator. An empty list gives an empty string and 0.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/port_range.h"

extern "C" int VLIBPortRangeExport(const VLIB_PORT_RANGE *pRange, char **pszOut)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBPortRangeExport", {pRange ? std::to_string(pRange->count) : "(null)"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pRange && pszOut, -1);
		std::string text;
		for (const VEXO_SERVICE_CONF_PORT *p = pRange->head; p; p = p->next) {
			if (!text.empty())
				text += ",";
			text += std::to_string(p->from);
			// An end of 0 or equal to the start means a single port: 80-80 and 5000-5010 give
			// "80,5000:5010".
			if (p->to != p->from && p->to != 0)
				text += ":" + std::to_string(p->to);
		}
		char *out = static_cast<char *>(std::malloc(text.size() + 1));
		if (!out) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::memcpy(out, text.c_str(), text.size() + 1);
		*pszOut = out;
		return static_cast<int>(text.size());
	});
}
