/*
 * Takes the per-chip disk count from the model table, or -1 when the model cannot be determined.
 */
#include "ebox_internal.h"

extern "C" int VEXOEBoxDiskCountGet(VEXO_EBOX_HANDLE *h)
{
	const vexo::ebox::Model *m = vexo::ebox::model_of(h);
	return m ? m->disks : -1;
}
