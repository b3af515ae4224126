/*
 * Asks wbinfo about a domain and copies the SID out of its text output. The first line that starts
 * with "SID" and has a ": " separator decides; without one the result is -1.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int VEXOWinDomSidGetByName(const char *szDomain, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szDomain || !*szDomain || !szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::wins::Command cmd;
		cmd.argv = {"/usr/bin/wbinfo", "-D", szDomain};
		std::string out;
		if (vexo::wins::run(cmd, nullptr, &out) < 0) {
			VLOG_ERR("Execute %s failed!", "/usr/bin/wbinfo");
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		for (size_t b = 0; b < out.size();) {
			size_t e = out.find('\n', b);
			if (e == std::string::npos)
				e = out.size();
			const std::string line = out.substr(b, e - b);
			// After a last line without a newline, b ends up one past the size, which ends the
			// loop.
			b = e + 1;
			const size_t sep = line.find(": ");
			if (line.rfind("SID", 0) != 0 || sep == std::string::npos)
				continue;
			// In "SID : S-1-5" the separator is at 4, so the value starts at 6.
			const std::string sid = line.substr(sep + 2);
			// An equal size is refused too, since the terminator needs a byte: 40 characters need
			// a buffer of 41.
			if (sid.size() >= static_cast<size_t>(cbBuf)) {
				VERR(VLIBC_ERR_NO_SPACE);
				return -1;
			}
			std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", sid.c_str());
			return 0;
		}
		return -1;
	});
}
