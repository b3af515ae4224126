/*
 * Reports 1 when the clock file's UTC key says "true" in any letter case, and 0 for other values.
 * VEXOZoneSet stores the zone's daylight-saving flag under that key.
 */
#include <strings.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"

extern "C" int VEXOZoneIsDayLightSaving(int *pIsDst)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!pIsDst) {
			VLOG_NAMED_AS(func, "parameter error");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		char utc[16] = "";
		if (VLIBCFileGetKeyValue(VEXO_CLOCK_FILE, "UTC", utc, sizeof utc, 0) <= 0) {
			VLOG_NAMED_AS(func, "fail to get UTC");
			return -1;
		}
		*pIsDst = ::strcasecmp(utc, "true") == 0 ? 1 : 0;
		return 0;
	});
}
