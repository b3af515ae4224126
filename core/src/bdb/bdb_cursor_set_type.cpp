#include "bdb_internal.h"

extern "C" int VLIBCBdbCursorSetType(VLIBBDB *pDb, int type)
{
	VCHECK_ARG(NULL != pDb, -1);
	VCHECK_PARAM(type >= vexo::bdb::kStepCursor && type <= vexo::bdb::kStepPrev, -1);
	pDb->step = type;
	return 0;
}
