/*
 * Runs nmblookup against a host and takes the first suitable <1c> group name in its output as the
 * workgroup.
 */
#include <cstdio>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinWorkgroupByNmblookup(const char *szHost, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szHost || !*szHost || !szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::wins::Command cmd;
		cmd.argv = {"/usr/bin/nmblookup", "-A", szHost};
		std::string out;
		if (vexo::wins::run(cmd, nullptr, &out) < 0) {
			VLOG_ERR("%s fail", "/usr/bin/nmblookup");
			VEXOWinState1Set("GetWorkgroupFromNmblookup", "Error System.");
			return -1;
		}
		// A last line without a newline is handled too: e becomes out.size(), and b then lies past
		// the end and stops the loop.
		for (size_t b = 0; b < out.size();) {
			size_t e = out.find('\n', b);
			if (e == std::string::npos)
				e = out.size();
			std::string line = out.substr(b, e - b);
			b = e + 1;
			if (line.find("<1c> - <GROUP>") == std::string::npos)
				continue;
			const size_t s = line.find_first_not_of(" \t");
			if (s == std::string::npos)
				continue;
			// The name runs from the first non-blank to the next blank, so "  CORP  <1c> -
			// <GROUP>" gives "CORP".
			const std::string name = line.substr(s, line.find_first_of(" \t", s) - s);
			// INet~Services is a group name registered by IIS, not a domain.
			if (name.empty() || name == "INet~Services")
				continue;
			std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", name.c_str());
			return 0;
		}
		return -1;
	});
}
