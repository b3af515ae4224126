#include <cctype>
#include <climits>
#include <cstdio>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

extern "C" int VLIBCReadPidFile(const char *szPidFile)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPidFile != nullptr, -1);
		vexo::UniqueFile f(std::fopen(szPidFile, "re"));
		if (!f) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		char buf[32] = "";
		const size_t n = std::fread(buf, 1, sizeof buf - 1, f.get());
		buf[n] = '\0';
		// One unsigned decimal number after optional white space; what follows does not matter.
		// A number beyond the int range is no pid: read as a signed value it would name a
		// process group, or every process.
		const char *p = buf;
		while (std::isspace(static_cast<unsigned char>(*p)))
			p++;
		long long pid = 0;
		for (; *p >= '0' && *p <= '9'; p++) {
			pid = pid * 10 + (*p - '0');
			if (pid > INT_MAX)
				return 0;
		}
		return static_cast<int>(pid);
	});
}
