/*
 * Collects the port of each "Listen" line of a virtual host file into the caller's array and
 * returns how many there are. A file that cannot be opened gives 0, and a line without a blank
 * after the keyword is logged and skipped.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOVHostPortGet(const char *szPath, int *pPorts, int nPorts)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath && pPorts && nPorts >= 0, -1);
		std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(szPath, "re"), std::fclose);
		if (!f) {
			VLOG_ERR("Fail to open [%s] file. errno=%d/%m", szPath, errno);
			return 0;
		}
		int count = 0;
		std::string line;
		while (vexo::service::read_line(f.get(), line)) {
			line = vexo::service::trimmed(line);
			if (line.compare(0, 6, "Listen") != 0)
				continue;
			const size_t gap = line.find_first_of(" \t");
			if (gap == std::string::npos) {
				VLOG_ERR("The line format is wrong!! szLine=%s.", line.c_str());
				continue;
			}
			// Checked before the store, so the array is not overrun. Ports stored earlier remain
			// in it when this returns -1.
			if (count >= nPorts) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				VLOG_ERR("The number of virtual host port is greater than %d!!", nPorts);
				return -1;
			}
			// atoi skips further blanks, so "Listen   8080" also gives 8080.
			pPorts[count++] = std::atoi(line.c_str() + gap + 1);
		}
		return count;
	});
}
