/*
 * Takes the fan count from the model table, or -1 when the model cannot be determined.
 */
#include "ebox_internal.h"
#include "vexo/guard.hpp"

extern "C" int VEXOEBoxFanCountGet(VEXO_EBOX_HANDLE *h)
{
	return vexo::guard(-1, [&] {
		const vexo::ebox::Model *m = vexo::ebox::model_of(h);
		return m ? m->fans : -1;
	});
}
