/*
 * Tells whether the value VLIBCFileGetKeyValue finds for szKey is exactly szValue, case included.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szValue, int nDefault)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM(szFile != nullptr && szKey != nullptr && szValue != nullptr, 0);
		char buf[512];
		int r = VLIBCFileGetKeyValue(szFile, szKey, buf, sizeof buf, 0);
		if (r < 0) {
			VLOG_ERR("VLIBCFileGetKeyValue(%s) failed " VERR_FMT, szFile, VERR_ARGS);
			return 0;
		}
		// A result of 0 leaves nothing to compare, so the caller's default is the answer; a
		// negative one has already given 0 above.
		if (r == 0)
			return nDefault;
		return std::strcmp(buf, szValue) == 0 ? 1 : 0;
	});
}
