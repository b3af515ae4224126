/*
 * Keeps the step type in the handle once it lies within kStepCursor to kStepPrev; a refused type
 * leaves the old one.
 */
#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbCursorSetType(VLIBBDB *pDb, int type)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		VCHECK_PARAM(type >= vexo::bdb::kStepCursor && type <= vexo::bdb::kStepPrev, -1);
		pDb->step = type;
		return 0;
	});
}
