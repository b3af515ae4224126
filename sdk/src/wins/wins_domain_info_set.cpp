/*
 * Formats a value in printf style and stores it under a key in the domain_info file, where
 * VEXOWinDomainInfoGet finds it.
 */
#include <cstdarg>
#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "wins_internal.h"

extern "C" int VEXOWinDomainInfoSet(const char *szKey, const char *szFormat, ...)
{
	if (!szKey || !szFormat) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	char value[1024];
	va_list ap;
	// va_start is valid only in the variadic function itself, so formatting happens before the
	// lambda. Text beyond 1023 bytes is cut.
	va_start(ap, szFormat);
	const int n = std::vsnprintf(value, sizeof value, szFormat, ap);
	va_end(ap);
	if (n < 0) {
		VERR(VLIBC_ERR_FORMAT);
		return -1;
	}
	return vexo::guard(-1, [&] {
		const std::string file = vexo::wins::private_path("domain_info");
		if (VLIBCFileSetKeyValue(file.c_str(), szKey, value, "%s=%s\n") < 0) {
			VLOG_ERR("set %s failed " VERR_FMT, szKey, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
