/*
 * Stores a run key as two strings in two layers: "auto_start" in the override layer, then "pause"
 * in the runtime layer.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgRunKeySet(const char *szService, int runKey)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		if (runKey < VEXO_SERVICE_RUNKEY_ENABLE || runKey > VEXO_SERVICE_RUNKEY_PAUSE) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Pause counts as enabled: it is stored as "yes" in both keys, the pair the getter reads
		// back as pause.
		const bool enabled = runKey != VEXO_SERVICE_RUNKEY_DISABLE;
		if (VLIBServicecfgStringValueSet(szService, "auto_start", enabled ? "yes" : "no", VEXO_SERVICE_CFG_OVERRIDE) != 0)
			return -1;
		// The old "pause" value may stay, since the getter gives disable for "no" whatever "pause"
		// holds.
		if (!enabled)
			return 0;
		bool paused = runKey == VEXO_SERVICE_RUNKEY_PAUSE;
		if (!paused) {
			// A pending pause reason keeps an enabled service paused.
			vexo::svc::List reasons;
			if (VLIBServicecfgConfigInfoGet(szService, VEXO_SERVICE_INFO_CUSTOM, reasons.addr()) != 0)
				return -1;
			paused = reasons.size() > 0;
		}
		return VLIBServicecfgStringValueSet(szService, "pause", paused ? "yes" : "no", VEXO_SERVICE_CFG_RUNTIME);
	});
}
