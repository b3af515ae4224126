/*
 * Turns the lines of the private kdc_ip file into one comma-separated list, returning 1 on success
 * and -1 when the file cannot be opened or holds no entries.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

// The lines are joined without their line ends: the list is handed on entry by entry.
extern "C" int VEXOWinIGetKDCIP(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const std::string path = vexo::wins::private_path("kdc_ip");
		std::ifstream in(path);
		if (!in) {
			VLOG_ERR("open %s failed", path.c_str());
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		std::string joined, line;
		while (std::getline(in, line)) {
			// getline leaves the carriage return of a CRLF line, so "a\r" and "b" become "a,b".
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			if (!line.empty())
				joined += (joined.empty() ? "" : ",") + line;
		}
		if (joined.empty())
			return -1;
		std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", joined.c_str());
		return 1;
	});
}
