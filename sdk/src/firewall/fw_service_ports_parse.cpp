/*
 * Splits a comma-separated text into digit-only ports and appends them to *ppList, which is
 * created when null. After a failure the ports before the bad one stay in the list.
 */
#include <cstring>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/firewall.h"

extern "C" int VEXOFwServicePortsParse(const char *szPorts, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPorts && ppList, -1);
		if (!*ppList && !(*ppList = vexo::across([&] { return VLIBCSzListAlloc(0); })))
			return -1;
		const std::string ports = szPorts;
		size_t start = 0;
		for (;;) {
			const size_t comma = ports.find(',', start);
			// For the last piece comma is npos, and the huge length simply takes the rest.
			const std::string piece = ports.substr(start, comma - start);
			// An empty text, "80,,443", "80," and a range such as "1-5" are all refused.
			if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) {
				VERR(VLIBC_ERR_BAD_PARAM);
				VLOG_ERR("illegal ports number, port=%s", piece.c_str());
				return -1;
			}
			if (vexo::across([&] { return VLIBCSzListPush(ppList, piece.c_str()); }) < 0)
				return -1;
			if (comma == std::string::npos)
				return 0;
			start = comma + 1;
		}
	});
}
