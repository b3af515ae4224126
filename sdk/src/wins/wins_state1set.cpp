/*
 * Stores a step's status under its own key in the state file, then copies key and status to
 * winstate_func and winstate_error unless an earlier error is to be kept.
 */
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "wins_internal.h"

extern "C" int VEXOWinState1Set(const char *szKey, const char *szValue)
{
	return vexo::guard(-1, [&] {
		if (!szKey || !szValue) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const char *file = vexo::wins::kStateFile;
		const char *fmt = "%s=\"%s\"\n";
		if (VLIBCFileSetKeyValue(file, szKey, szValue, fmt) < 0) {
			VLOG_ERR("set %s failed", szKey);
			return -1;
		}
		// The first error after a "start" or "success" stays; a new run's "start" clears it.
		char cur[1024] = "";
		const int n = VLIBCFileGetKeyValue(file, "winstate_error", cur, sizeof cur, 0);
		const size_t len = std::strlen(cur);
		// With "Error System." stored, a later "success" or second error changes neither winstate
		// key. The stored text is compared by prefix, but szValue must be exactly "start" to clear
		// an error.
		const bool keep = std::strcmp(szValue, "start") != 0 && n > 0 && len > 0 && std::strncmp(cur, "start", len) != 0 && std::strncmp(cur, "success", len) != 0;
		if (keep)
			return 0;
		if (VLIBCFileSetKeyValue(file, "winstate_func", szKey, fmt) < 0 ||
		    VLIBCFileSetKeyValue(file, "winstate_error", szValue, fmt) < 0) {
			VLOG_ERR("set winstate failed");
			return -1;
		}
		return 0;
	});
}
