/*
 * Copies the workgroup name from the first line of the private "workgroup" file into the caller's
 * buffer.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "wins_internal.h"

extern "C" int WINIReadADSWorkgroup(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szBuf || cbBuf <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::ifstream in(vexo::wins::private_path("workgroup"));
		std::string line;
		if (!in) {
			VLOG_ERR("can't open workgroup file (2)\n");
			VERR(VLIBC_ERR_UNICODE);
			return -1;
		}
		if (!std::getline(in, line) || line.find(' ') == std::string::npos) {
			VLOG_ERR("get workgroup fail\n");
			VLOG_ERR("can't get workgroup name from file (1)\n");
			VERR(VLIBC_ERR_UNICODE);
			return -1;
		}
		// Everything after the first space is the name, so "Workgroup: CORP" gives "CORP". A name
		// longer than cbBuf - 1 bytes is cut and still returns 0.
		std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", line.substr(line.find(' ') + 1).c_str());
		return 0;
	});
}
