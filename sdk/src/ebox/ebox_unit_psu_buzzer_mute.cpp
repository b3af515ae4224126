/*
 * The first chip mutes its buzzer; no unit, chip or operation gives -1.
 */
#include "ebox_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxUnitPsuBuzzerMute(VEXO_EBOX_UNIT_HANDLE *h)
{
	if (!h) {
		VLOG_ERR("Wrong parameter");
		return -1;
	}
	return h->chain && h->chain->ops.PsuBuzzerMute ? h->chain->ops.PsuBuzzerMute(h->chain) : -1;
}
