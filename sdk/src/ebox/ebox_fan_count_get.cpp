#include "ebox_internal.h"

extern "C" int VEXOEBoxFanCountGet(VEXO_EBOX_HANDLE *h)
{
	const vexo::ebox::Model *m = vexo::ebox::model_of(h);
	return m ? m->fans : -1;
}
